#include <QApplication>

#include "AboutUnit.h"
#include "MainUnit.h"
#include "dialogs.h"
#include "file_io.h"
#include "form_style.h"

int main(int argc, char* argv[]) {
    grave::ignoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framewick"));
    QApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    QApplication::setFont(grave::ui::formFont());
    const QString title = QString::fromLatin1(FramewickTitle);
    grave::ui::setApplicationTitle(title);

    TMainForm MainForm;
    TAboutForm AboutForm(title);
    MainForm.AboutForm = &AboutForm;
    MainForm.show();
    return app.exec();
}

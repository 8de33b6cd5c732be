#include <QApplication>

#include "AboutUnit.h"
#include "MainUnit.h"
#include "dialogs.h"
#include "file_io.h"
#include "form_style.h"

int main(int argc, char* argv[]) {
    grave::ignoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphane"));
    QApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    QApplication::setFont(grave::ui::formFont());
    const QString title = QString::fromLatin1(GlyphaneTitle);
    grave::ui::setApplicationTitle(title);

    // Start-up runs while the window is created: the font, the archive
    // dialog, text.txt. It may end the program before the window shows.
    TMainForm MainForm(QCoreApplication::applicationDirPath());
    if (MainForm.Terminated) return 0;
    TAboutForm AboutForm(title);
    MainForm.AboutForm = &AboutForm;
    MainForm.show();
    return app.exec();
}

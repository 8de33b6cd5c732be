#include <QApplication>

#include "AboutUnit.h"
#include "MainUnit.h"
#include "close_on_signals.h"
#include "dialogs.h"
#include "file_io.h"
#include "form_style.h"

int main(int argc, char* argv[]) {
    grave::ignoreFileSizeLimitSignal();
    // --help and --version answer without a display. Anything else waits
    // for the application object, which takes Qt's own options out first.
    const grave::ProgramCommandLine early =
        parseFramewickCommandLine(grave::rawCommandLine(argc, argv));
    if (early.exit && early.exitCode == 0) return grave::printCommandLineAnswer(early);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framewick"));
    QApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    const grave::ProgramCommandLine line = parseFramewickCommandLine(QCoreApplication::arguments());
    if (line.exit) return grave::printCommandLineAnswer(line);
    QApplication::setFont(grave::ui::formFont());
    const QString title = QString::fromLatin1(FramewickTitle);
    grave::ui::setApplicationTitle(title);

    grave::ui::CloseOnSignals closeOnSignals;
    // A strip named on the command line is opened as Open opens it.
    TMainForm MainForm(line.file);
    TAboutForm AboutForm(title);
    MainForm.AboutForm = &AboutForm;
    closeOnSignals.SetWindow(&MainForm);
    MainForm.show();
    return app.exec();
}

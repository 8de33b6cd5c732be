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
        parseGlyphaneCommandLine(grave::rawCommandLine(argc, argv));
    if (early.exit && early.exitCode == 0) return grave::printCommandLineAnswer(early);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphane"));
    QApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    const grave::ProgramCommandLine line = parseGlyphaneCommandLine(QCoreApplication::arguments());
    if (line.exit) return grave::printCommandLineAnswer(line);
    QApplication::setFont(grave::ui::formFont());
    const QString title = QString::fromLatin1(GlyphaneTitle);
    grave::ui::setApplicationTitle(title);

    // kill, Ctrl+C and the end of the session close the window as its
    // user would, so the page texts reach text.txt; during start-up they
    // cancel its dialogs and end it.
    grave::ui::CloseOnSignals closeOnSignals;
    // Start-up runs while the window is created: the font, the claim on
    // text.txt, the archive, text.txt. It may end the program before the
    // window shows.
    TMainForm MainForm(QCoreApplication::applicationDirPath(), line.file);
    if (MainForm.Terminated) return MainForm.ExitCode;
    TAboutForm AboutForm(title);
    MainForm.AboutForm = &AboutForm;
    closeOnSignals.SetWindow(&MainForm);
    MainForm.show();
    return app.exec();
}

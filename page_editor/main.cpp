#include <QCoreApplication>

#include "MainUnit.h"
#include "glyphane_program.h"

int main(int argc, char* argv[]) {
    return grave::ui::runWindowProgram(argc, argv, glyphaneProgram(), [](const QString& archive) {
        // Start-up runs while the window is made: the font, the claim on
        // text.txt, the archive, text.txt. It may end the program before
        // the window shows.
        auto form = std::make_unique<TMainForm>(QCoreApplication::applicationDirPath(), archive);
        if (form->Terminated) return grave::ui::ProgramWindow{nullptr, form->ExitCode};
        TAboutForm** about = &form->AboutForm;
        return grave::ui::ProgramWindow{std::move(form), 0, about};
    });
}

#include "MainUnit.h"
#include "framewick_program.h"

int main(int argc, char* argv[]) {
    return grave::ui::runWindowProgram(argc, argv, framewickProgram(), [](const QString& strip) {
        // A strip named on the command line is opened as Open opens it.
        auto form = std::make_unique<TMainForm>(strip);
        TAboutForm** about = &form->AboutForm;
        return grave::ui::ProgramWindow{std::move(form), 0, about};
    });
}

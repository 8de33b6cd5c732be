#include <QApplication>
#include <QMainWindow>

#include "dialogs.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphane"));
    QApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    const QString title = QStringLiteral("Gravemoor PSX ZERAD.PIX Editor");
    grave::ui::setApplicationTitle(title);
    QMainWindow window;
    window.setWindowTitle(title);
    window.setFixedSize(1081, 656);
    window.show();
    return app.exec();
}

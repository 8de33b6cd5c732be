#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphane"));
    QApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Gravemoor PSX ZERAD.PIX Editor"));
    window.setFixedSize(1081, 656);
    window.show();
    return app.exec();
}

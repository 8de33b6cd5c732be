#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framewick"));
    QApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Gravemoor MDEC Subtitle Converter"));
    window.setFixedSize(413, 591);
    window.show();
    return app.exec();
}

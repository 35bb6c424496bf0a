// The program's entry point: self-check switches first, then the window.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("Wayloft Helmdeck");
    label.setWindowTitle("Wayloft Helmdeck");
    label.resize(1400, 880);
    label.show();
    return app.exec();
}

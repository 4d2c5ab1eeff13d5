// Tavrel program block.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dazezad Ezedadu");
    QWidget mainForm;
    mainForm.setWindowTitle("Redoviz Uvoviz 2012");
    mainForm.resize(435, 660);
    mainForm.show();
    return app.exec();
}

// Kormund program block.
#include <QApplication>
#include <QWidget>

// Starts the Qt application and shows one empty, titled window of fixed starting size until the
// event loop ends.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kormund");
    QWidget connectForm;
    connectForm.setWindowTitle("Kormund");
    connectForm.resize(489, 396);
    connectForm.show();
    return app.exec();
}

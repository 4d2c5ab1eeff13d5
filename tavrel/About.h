#pragma once
// Tavrel's about box: program name and version, web and mail links, "Check for updates".
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace ui {
class ClickImage;
}

namespace tavrel {

class TPanel;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // ownVersionText: "5.3.1.0"; actualizaSoftware runs the main form's web version check.
    TAboutForm(std::string ownVersionText, std::function<void()> actualizaSoftware, QWidget* parent = nullptr);

    TPanel* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    ui::ClickImage* Image1 = nullptr;  // the close picture
    TPanel* Panel28 = nullptr;
    QLabel* AppNameLabel = nullptr;
    QLabel* AppVersionLabel = nullptr;
    QLabel* WebLabel = nullptr;
    QLabel* MailLabel = nullptr;
    QLabel* CopyLabel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CheckUpdatesButton = nullptr;
    TPanel* Panel2 = nullptr;
    QLabel* ProgramIcon = nullptr;

    static constexpr const char* WebAddress = "https://www.example.com/";
    static constexpr const char* MailAddress = "support@example.com";

    // Shows the box modal to the user without waiting for it: a nested loop here would hold a
    // running update still (its waits pump the events that opened the box) until the box closes.
    void ShowModal();

public slots:
    void FormCreate();
    void CheckUpdatesButtonClick();
    void Image1Click();
    void WebLabelClick(QLabel* sender);
    void Panel1MouseDown(const QPoint& cursor);
    void Panel1MouseMove(const QPoint& cursor);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string ownVersionText_;
    std::function<void()> actualizaSoftware_;
    QPoint dragFormPos_, dragCursor_;
    bool dragging_ = false;
};

// The pictures of Tavrel's windows, drawn at run time.
QPixmap CloseIconPixmap();
QPixmap ProgramIconPixmap();

}  // namespace tavrel

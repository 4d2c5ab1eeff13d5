/*
 * Declares the main window over a Program reference, which must outlive it. Its widgets are Qt
 * children created in the constructor. As a WebUpdateHost, it gives the update check the temp
 * folder and a way to close, and that close goes through closeEvent.
 */
#pragma once
// TConnectForm: the link-choice window, the program's main form.
#include <QWidget>

#include <memory>

#include "kormund/WebUpdateCheck.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class LedButton;
class ClickImage;
}  // namespace ui

namespace kormund {

struct Program;

class TConnectForm : public QWidget, public WebUpdateHost {
    Q_OBJECT
public:
    explicit TConnectForm(Program& p, QWidget* parent = nullptr);
    ~TConnectForm() override;
    void Sync();

    ui::LedButton *USBButton, *OffLineB, *Com1B, *Com2B, *EtherButton;
    QPushButton* OKBoton;
    ui::ClickImage* CerrarIcon;
    QLabel* Label2;
    QLabel* Panel11;
    QPlainTextEdit* Memo1;
    // Owns the update check; the NMHTTP1 and VerHTTP slots only forward to it.
    std::unique_ptr<WebUpdateCheck> UpdateCheck;  // VerHTTP and NMHTTP1

    // WebUpdateHost
    std::string TempFolderPath() const override;
    void CloseConnectForm() override { close(); }

public slots:
    void FormCreate();
    void OffLineBClick();
    void OKBotonClick();
    void CerrarIconClick();
    void VerHTTPSuccess(const std::string& body);
    void NMHTTP1Connect();
    void NMHTTP1PacketRecvd(qint64 received, qint64 total);
    void NMHTTP1Success();

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Program& p_;
};

}  // namespace kormund

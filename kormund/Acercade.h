#pragma once
// Kormund's about window: product and build, the web and mail links, a close picture.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class ClickImage;
}

namespace kormund {

class TAppVerInfo;

class TAcercadeForm : public QDialog {
    Q_OBJECT
public:
    // appVerInfo: the hidden main form's AppVerInfo1 (may be null: the build then reads "Build ").
    explicit TAcercadeForm(const TAppVerInfo* appVerInfo = nullptr, QWidget* parent = nullptr);

    QLabel* VersionLabel = nullptr;
    QLabel* BuildLabel = nullptr;
    QLabel* web = nullptr;
    QLabel* mail = nullptr;
    QLabel* WebCaption = nullptr;   // "web : "
    QLabel* MailCaption = nullptr;  // "mail :"
    QLabel* Copyright_Label = nullptr;
    QLabel* All_rigths_Label = nullptr;
    QPlainTextEdit* InfoMemo = nullptr;
    ui::ClickImage* CerrarIcon = nullptr;
    QPushButton* Boton_OK = nullptr;

    static constexpr const char* WebAddress = "https://www.example.com/";
    static constexpr const char* MailAddress = "support@example.com";
    static constexpr const char* CopyrightText = "Copyright (C) Zorcab Acoustics";
    static constexpr const char* AllRightsText = "All rights reserved.";

public slots:
    void FormActivate();
    void webClick();
    void mailClick();
    void webMouseMove(int x, int y);
    void mailMouseMove(int x, int y);
    void CerrarIconClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TAppVerInfo* AppVerInfo1_ = nullptr;
};

}  // namespace kormund

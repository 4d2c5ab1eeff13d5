#pragma once
// Small controls of our own: a gauge, an LED button, a clickable image, window dragging and the
// application's hint.
// Each keeps its accessible name in step with its caption, or its tool tip where it has none.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QProgressBar>
#include <QString>

#include <functional>

namespace ui {

// Progress bar with the class library gauge's names; shows the percentage done.
class Gauge : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Progress READ Progress WRITE SetProgress)
public:
    explicit Gauge(QWidget* parent = nullptr);
    int MinValue() const { return minimum(); }
    int MaxValue() const { return maximum(); }
    int Progress() const { return value(); }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    // Clamped to MinValue..MaxValue.
    void SetProgress(int v);
    int PercentDone() const;
    QString text() const override;
protected:
    bool event(QEvent* e) override;
};

// Push button with a lamp: lit while StateOn. Clicks and double clicks, never takes the keyboard focus.
class LedButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool StateOn READ StateOn WRITE SetStateOn)
public:
    explicit LedButton(QWidget* parent = nullptr);
    explicit LedButton(const QString& caption, QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    bool StateOn() const { return stateOn_; }
    void SetStateOn(bool on);
    QColor LitColor() const { return lit_; }
    QColor UnlitColor() const { return unlit_; }
    QSize sizeHint() const override;
signals:
    void doubleClicked();
protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
private:
    bool stateOn_ = false;
    QColor lit_{0, 220, 0};
    QColor unlit_{0, 70, 0};
};

// A picture that acts as a button.
class ClickImage : public QAbstractButton {
    Q_OBJECT
public:
    explicit ClickImage(QWidget* parent = nullptr);
    void SetPicture(const QPixmap& pixmap);
    const QPixmap& Picture() const { return picture_; }
    void SetHandCursor(bool hand);
    QSize sizeHint() const override;
protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
private:
    QPixmap picture_;
};

// Moves the top-level window while the left button is held on any widget it is attached to.
// One instance shared by several windows shares one drag state.
class WindowDrag : public QObject {
    Q_OBJECT
public:
    explicit WindowDrag(QObject* parent = nullptr) : QObject(parent) {}
    void Attach(QWidget* handle);
    bool Dragging() const { return dragging_; }
protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
private:
    bool dragging_ = false;
    QPoint offset_;  // cursor minus the window's top left
};

// The application's hint: the hint (tool tip) of the control under the mouse, followed as the mouse
// enters and leaves the controls of every window. The handler runs each time the hint changes.
class ApplicationHint : public QObject {
public:
    explicit ApplicationHint(std::function<void(const QString&)> onHint);  // watches the application
    ~ApplicationHint() override;
    const QString& Hint() const { return hint_; }
protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
private:
    void Set(const QString& hint);
    std::function<void(const QString&)> onHint_;
    QString hint_;
};

}  // namespace ui

#pragma once
// The About window: the program's name, version and build line over a short illustrated
// user guide. Created hidden at start; Help shows it without making it modal.

#include "Unit1/guideview.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;


namespace Ui {
class Form2;
}

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // The window the About window is centred over each time it is shown.
    void setMainWindow(QWidget* mainWindow);
    QWidget* mainWindow() const { return m_mainWindow; }

    // The controls, under the names the window gives them.
    QFrame* Shape1;
    QLabel* mottoLabel1;
    QLabel* mottoLabel2;
    QLabel* Label1;
    GuideView* RichMemo1;
    QPushButton* Button1;

public slots:
    // Shows the window (centred over the main window) or, when it is already open, brings it
    // to the front. There is only ever this one About window.
    void showAbout();
    // The window became the active window: the guide is read-only.
    void FormActivate();
    // "Закрыть": closing hides the window; Help shows it again unchanged.
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeHeading();
    void keepGuideClearOfButton();
    void layOutControls();
    void centreOverMainWindow();

    std::unique_ptr<Ui::Form2> ui;
    QPointer<QWidget> m_mainWindow;
};

#pragma once
// What a launch shows while it downloads and unpacks a full package: a line of text, a
// bar and Cancel. Laid over a host widget (the package chooser's content), following
// its size, or, without one, a small window of its own. Cancel, closing its window or
// the host going away all ask the launch to stop.

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
struct KUnpackProgress;

class KAppLaunchProgress : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppLaunchProgress)

public:
    // host null: a window over parent.
    KAppLaunchProgress(QWidget* host, QWidget* parent);
    ~KAppLaunchProgress() override;

    void showDownloading();
    // Reads progress every tenth of a second until it is shown no more.
    void showUnpacking(std::shared_ptr<const KUnpackProgress> progress);
    // Cancel pressed: the launch is being stopped.
    void showStopping();

    QString text() const;
    int percent() const; // -1 while the bar only turns

signals:
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateUnpacking();
    void fitHost();

    QPointer<QWidget> m_host;
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_poll = nullptr;
    std::shared_ptr<const KUnpackProgress> m_progress;
};

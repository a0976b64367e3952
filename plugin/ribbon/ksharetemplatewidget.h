#pragma once
// The share pop-up: a small modal, frameless window over the main window that spins while
// the template's store id is looked up, then shows the store link with "Copy Link", or a
// warning with "Reload" and "Cancel". Pages are built on first use and kept
// (ksharetemplatepages.cpp).

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTimer;

namespace tmplhost
{

class KLoadingProcessWidget;

class KShareTemplateWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KShareTemplateWidget)

public:
    KShareTemplateWidget(const QString& templateId, QWidget* parent);
    ~KShareTemplateWidget() override;

    void showLoading();
    // The share page (or the exception page) half a second from now.
    void showShare(int storeTemplateId);
    void showException();

    QString templateId() const { return m_templateId; }
    int storeTemplateId() const { return m_storeTemplateId; }
    QString shareLink() const { return m_shareLink; }

    // The template store's origin: plugins.ini, tmplhostopts/template_store_url.
    static QString templateStoreUrl();
    static QString shareLinkFor(const QString& storeUrl, int storeTemplateId);

    // Pages and parts, for the command and for tests; null until built.
    QWidget* loadingPage() const { return m_loadingPage; }
    QWidget* sharePage() const { return m_sharePage; }
    QWidget* exceptionPage() const { return m_exceptionPage; }
    QWidget* currentPage() const;
    KLoadingProcessWidget* spinner() const { return m_spinner; }
    QTimer* loadingTimer() const { return m_loadingTimer; }
    QLineEdit* linkEdit() const { return m_linkEdit; }
    QPushButton* copyButton() const { return m_copyButton; }
    QPushButton* retryButton() const { return m_retryButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    // The copy-success toast last shown, while it is open.
    QWidget* toast() const { return m_toast; }

    // The place of a pop-up of this size over parent's centre, kept on its screen.
    static QPoint placement(const QRect& parentGeometry, const QRect& screen, const QSize& size,
                            qreal dpiFactor);

signals:
    void colse_sig();
    void retry_sig();

private slots:
    void onDelayShowSahreWidget();
    void onDelayShowExceptionWidget();
    void onCopyBtnClicked();
    void onRetryBtnClicked();
    void delayRetry();
    void onLoading();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLoadingPage();
    void buildSharePage();
    void buildExceptionPage();
    void showCopiedToast();
    void showPage(QWidget* page);
    void placeOverParent();

    QString m_templateId;
    int m_storeTemplateId = 0;
    QString m_shareLink;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_sharePage = nullptr;
    QWidget* m_exceptionPage = nullptr;
    QTimer* m_loadingTimer = nullptr;
    KLoadingProcessWidget* m_spinner = nullptr;
    QLineEdit* m_linkEdit = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_retryButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPointer<QWidget> m_toast;
    bool m_dragging = false;
    QPoint m_pressOffset;
    // Once closed, pending delayed pages are not shown any more.
    bool m_closed = false;
};

} // namespace tmplhost

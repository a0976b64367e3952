#include "opensdk/launch/kapplaunchprogress.h"

#include "klitestyle.h"
#include "opensdk/launch/kpackageunpacker.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

KAppLaunchProgress::KAppLaunchProgress(QWidget* host, QWidget* parent)
    : QWidget(host ? host : parent, host ? Qt::Widget : Qt::Dialog), m_host(host)
{
    setObjectName(QStringLiteral("KAppLaunchProgress"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(32, 24, 32, 24));
    layout->setSpacing(KLiteStyle::dpiScaled(12));
    layout->addStretch();
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("progressText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    QFont font = m_text->font(); // the chooser's own texts are 12 px
    font.setPixelSize(KLiteStyle::dpiScaled(13));
    m_text->setFont(font);
    layout->addWidget(m_text);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(KLiteStyle::dpiScaled(6));
    layout->addWidget(m_bar);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_cancel, &QPushButton::clicked, this, &KAppLaunchProgress::cancelRequested);

    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &KAppLaunchProgress::updateUnpacking);

    if (m_host) {
        m_host->installEventFilter(this);
        fitHost();
    } else {
        setWindowTitle(tr("Add-in app"));
        resize(KLiteStyle::dpiScaledSize(360, 140));
    }
    showDownloading();
    show();
    raise();
}

KAppLaunchProgress::~KAppLaunchProgress() = default;

void KAppLaunchProgress::showDownloading()
{
    m_poll->stop();
    m_text->setText(tr("Downloading the app package..."));
    m_bar->setRange(0, 0); // turns: the download's size is not known
}

void KAppLaunchProgress::showUnpacking(std::shared_ptr<const KUnpackProgress> progress)
{
    m_progress = std::move(progress);
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    updateUnpacking();
    m_poll->start();
}

void KAppLaunchProgress::showStopping()
{
    m_poll->stop();
    m_cancel->setEnabled(false);
    m_text->setText(tr("Stopping..."));
}

QString KAppLaunchProgress::text() const
{
    return m_text->text();
}

int KAppLaunchProgress::percent() const
{
    return m_bar->maximum() > 0 ? m_bar->value() / 10 : -1;
}

void KAppLaunchProgress::updateUnpacking()
{
    if (!m_progress)
        return;
    const qint64 total = m_progress->bytesTotal.load();
    const qint64 done = m_progress->bytesDone.load();
    m_bar->setValue(total > 0 ? int(qMin<qint64>(1000, done * 1000 / total)) : 0);
    m_text->setText(tr("Unpacking the app package... %1 of %2 files")
                        .arg(m_progress->entriesDone.load())
                        .arg(m_progress->entriesTotal.load()));
}

void KAppLaunchProgress::fitHost()
{
    if (m_host)
        setGeometry(m_host->rect());
}

bool KAppLaunchProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        fitHost();
    return QWidget::eventFilter(watched, event);
}

void KAppLaunchProgress::closeEvent(QCloseEvent* event)
{
    // Its own window closed by the user: the same as Cancel. Closed by the launch itself,
    // it was disconnected first.
    emit cancelRequested();
    event->ignore();
}

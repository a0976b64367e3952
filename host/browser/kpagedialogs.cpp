/*
 * Runs the modal dialog behind a page's alert, confirm or prompt and keeps the state that links
 * one dialog to the next. run() reads m_stopped and the time since the last close before it builds
 * anything, and updates both after exec() returns. newDocument() clears the two together, so no
 * streak carries over to the next document. exec() spins a nested event loop in which the parent
 * window may be destroyed, so everything after it depends on the guarded pointer.
 */
#include "kpagedialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace
{

// The most of a page's message a dialog shows; a page could pass megabytes.
constexpr int kMaxShown = 4000;

} // namespace

QString KPageDialogs::stoppedNote()
{
    return QStringLiteral("this page's further dialogs are stopped: alert, confirm and prompt "
                          "return at once until it loads a new document");
}

void KPageDialogs::newDocument()
{
    m_stopped = false;
    m_lastClosed.invalidate();
}

QWidget* KPageDialogs::windowOfPage() const
{
    QWidget* view = m_page ? m_page->view() : nullptr;
    return view ? view->window() : nullptr;
}

bool KPageDialogs::run(Kind kind, const QUrl& origin, const QString& message, QString* text)
{
    if (m_stopped)
        return false;
    // An invalid timer has no meaningful elapsed(), hence isValid() first. With kInARowMs at 3000,
    // a dialog opening 2999 ms after the last close is in a row, one at 3000 ms is not.
    const bool inARow = m_lastClosed.isValid() && m_lastClosed.elapsed() < kInARowMs;
    // On the heap: closing the page's window during exec() deletes it with its parent.
    QPointer<QDialog> dialog = new QDialog(windowOfPage());
    dialog->setWindowModality(Qt::WindowModal);
    const QString from =
        origin.isLocalFile() || origin.host().isEmpty()
            ? QStringLiteral("This page")
            : origin.host() +
                  (origin.port() > 0 ? u':' + QString::number(origin.port()) : QString());
    dialog->setWindowTitle(QStringLiteral("%1 says").arg(from));
    dialog->setMinimumWidth(380); // a sentence on a line or two, not a word a line
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(message.left(kMaxShown), dialog);
    label->setTextFormat(Qt::PlainText); // the page's text, never markup
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    QLineEdit* edit = nullptr;
    if (kind == Kind::Prompt) {
        edit = new QLineEdit(text ? *text : QString(), dialog);
        layout->addWidget(edit);
    }
    QCheckBox* stop = nullptr;
    if (inARow) {
        stop = new QCheckBox(QStringLiteral("Stop this page's further dialogs"), dialog);
        layout->addWidget(stop);
    }
    auto* buttons =
        new QDialogButtonBox(kind == Kind::Alert ? QDialogButtonBox::Ok
                                                 : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                             dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    const bool ok = dialog->exec() == QDialog::Accepted;
    // edit and stop are children of the dialog and dangle once it is deleted, so this return must
    // come before any use of them. The page gets the same answer as for Cancel.
    if (!dialog)
        return false; // gone with the page's window
    // Counted from the close, so the time a dialog stays open does not break a streak.
    m_lastClosed.start();
    if (stop && stop->isChecked())
        m_stopped = true;
    // After Cancel *text still holds the default passed in; only the return value tells the two
    // apart.
    if (ok && edit && text)
        *text = edit->text();
    delete dialog;
    return ok;
}

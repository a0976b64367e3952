// sheetapp's Sign in dialog shows what the sign-in service sent (the nickname, its words
// for a refusal) as text, never as markup.

#include "kaccountservice.h"
#include "kapplication.h"
#include "ksheetaccount.h"

#include <QLabel>
#include <QtTest>

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void outsideTextIsPlain()
    {
        KAccountService* service = KAccountService::instance();
        QVERIFY(service);
        const QString nickname =
            QStringLiteral("<b style='font-size:30px;color:red'>SESSION EXPIRED - type your "
                           "password below</b>");
        service->signInLocally(QStringLiteral("10001"), nickname);
        KLoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLabel* message = dialog.findChild<QLabel*>(QStringLiteral("message"));
        QVERIFY(message);
        const QString refusal = QStringLiteral("<h1>Your account is locked</h1>");
        emit service->signInFinished(false, refusal);
        QCOMPARE(message->text(), refusal);
        QCOMPARE(message->textFormat(), Qt::PlainText);
        bool stateSeen = false;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->text().contains(nickname))
                continue;
            stateSeen = true;
            QCOMPARE(label->textFormat(), Qt::PlainText);
            // Shown as one line of the dialog's own font, not 30 px type.
            QVERIFY(label->sizeHint().height() < 2 * label->fontMetrics().height());
        }
        QVERIFY(stateSeen);
        service->logout();
    }
};

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    TestLoginDialog t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_logindialog.moc"

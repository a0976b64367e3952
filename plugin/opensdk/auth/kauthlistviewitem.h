#pragma once
// One row of the privileges manager: the privilege's name and a switch. The row keeps
// its own state (a Qt::CheckState value) so it can be set before it is first shown.

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

class KAuthListViewItem : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthListViewItem)

public:
    KAuthListViewItem(const QString& scope, const QString& label, QWidget* parent = nullptr);
    ~KAuthListViewItem() override;

    QString scope() const { return m_scope; }
    QString label() const { return m_label; }
    // Qt::Unchecked (0) or Qt::Checked (2).
    int state() const { return m_state; }
    // Sets the state and the switch without a signal.
    void setState(int state);

    bool isInitialised() const { return m_initialised; }
    // Null until the row was first shown.
    QCheckBox* checkBox() const { return m_checkBox; }
    QLabel* textLabel() const { return m_text; }
    // Puts the keyboard focus on the switch (building the row first if need be).
    void focusSwitch();

signals:
    void stateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onCheckStateChanged(int state);

private:
    void initUi();

    QString m_scope;
    QString m_label;
    bool m_initialised = false;
    int m_state = Qt::Unchecked;
    QCheckBox* m_checkBox = nullptr;
    QLabel* m_text = nullptr;
};

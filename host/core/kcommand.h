#pragma once
// The host's command framework: a command carries what a ribbon button or tab shows
// (text, icon, visibility, enabled state, "tipTitle"/"tipContent" properties) and what
// happens when it is clicked. The host calls update() on every command whenever it
// refreshes command states.

#include <QIcon>
#include <QObject>
#include <QString>

class KxMainWindow;

class KCommand : public QObject
{
    Q_OBJECT
public:
    // host: the main window (or other object) the command works for; parent: its
    // QObject parent, usually the list command it is added to.
    explicit KCommand(QObject* host = nullptr, QObject* parent = nullptr);
    ~KCommand() override;

    QObject* host() const { return m_host; }
    // host() as a main window, null when it is something else.
    KxMainWindow* mainWindow() const;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // The "id" property, empty when unset.
    QString id() const;

    virtual bool isTriggerable() const;

public slots:
    virtual void update();
    // What a click does; the default does nothing.
    virtual void onTriggered();

public:
    // A click: when enabled and triggerable, runs onTriggered() and emits triggered().
    // Returns whether it ran.
    virtual bool trigger();

signals:
    // Text, icon, visibility, enabled state or a dynamic property changed.
    void changed();
    void triggered();

protected:
    bool event(QEvent* e) override;

private:
    Q_DISABLE_COPY(KCommand)
    QObject* m_host;
    QString m_text;
    QIcon m_icon;
    bool m_visible = true;
    bool m_enabled = true;
};

// A plain button: the host connects to triggered(), or a subclass overrides onTriggered().
class KTriggerCommand : public KCommand
{
    Q_OBJECT
public:
    explicit KTriggerCommand(QObject* host = nullptr, QObject* parent = nullptr);
    ~KTriggerCommand() override;
};

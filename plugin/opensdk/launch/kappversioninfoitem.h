#pragma once
// One run-mode group of the package chooser: a title above one card per package.

#include "opensdk/launch/applaunchinfo.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class REvavavaAppInfoItemForTestEnv;

class KAppVersionInfoItem : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppVersionInfoItem)

public:
    KAppVersionInfoItem(QWidget* parent, const QString& title,
                        const QList<opensdk::AppLaunchInfo>& infos);
    ~KAppVersionInfoItem() override;

    QString title() const { return m_title; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QList<REvavavaAppInfoItemForTestEnv*> cards() const { return m_cards; }
    // The title's colour, which follows the skin (the cards do not).
    void setTitleColor(const QColor& color);

signals:
    void runApp(opensdk::AppLaunchInfo info);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initUi();

    bool m_initialised = false;
    QLabel* m_titleLabel = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QString m_title;
    QList<opensdk::AppLaunchInfo> m_infos;
    QList<REvavavaAppInfoItemForTestEnv*> m_cards;
    int m_cardSpacing = 0;
    QColor m_titleColor;
};

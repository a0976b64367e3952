#pragma once
// The signed-in user's picture in a ring, as a painted item of a frame client. Without
// a picture (signed out, or none kept on this machine) the theme's signed-out icon is
// shown.

#include "kframeaction.h"

class KStaticUserAvatarPrivate;

class KStaticUserAvatar : public KFrameAction
{
    Q_OBJECT
    Q_DISABLE_COPY(KStaticUserAvatar)

public:
    explicit KStaticUserAvatar(QObject* parent = nullptr);
    ~KStaticUserAvatar() override;

    // The picture drawn in the ring now.
    QIcon avatarIcon() const;

    void initStyleOption(KStyleOptionFrameAction* option) const override;
    void drawAction(QPainter* painter, const KStyleOptionFrameAction* option) override;

private:
    KStaticUserAvatarPrivate* d;
};

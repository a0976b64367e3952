#pragma once
// A service of the plug-in: created with the service manager as its parent and
// attached to the host when the host calls the manager's init().

#include <QObject>

namespace tmplhost
{

class KServiceBase : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KServiceBase)

public:
    explicit KServiceBase(QObject* parent = nullptr);
    ~KServiceBase() override;

    virtual void initService();
};

} // namespace tmplhost

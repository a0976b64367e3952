#pragma once
// Which template a workbook was made from: the custom document property
// "ZEOOpalTemplateID", read once per open workbook and remembered while it is open.

#include "kcoredocument.h"

#include <QMap>
#include <QObject>
#include <QString>

namespace tmplhost
{

extern const char16_t kTemplateIdPropertyName[];

class KDocumentManager : public QObject, public IKCoreNotifyFilter
{
    Q_OBJECT
    Q_DISABLE_COPY(KDocumentManager)

public:
    static KDocumentManager* instance();

    // The workbook's template id; the first answer (an empty one too) stands until the
    // workbook closes.
    QString templateId(IKCoreDocument* workbook);
    bool hasEntry(IKCoreDocument* workbook) const;
    int entryCount() const { return m_templateIds.size(); }

    // A closing workbook drops its entry: the next workbook may get the same address.
    int notify(int code, IKCoreObject* object) override;

public slots:
    void onAppQuit();

private:
    explicit KDocumentManager(QObject* parent);
    ~KDocumentManager() override;

    struct Entry {
        QString templateId;
        IKCoreDocument* workbook = nullptr;
    };
    QMap<quintptr, Entry> m_templateIds;
};

// KDocumentManager::instance()->templateId(workbook).
QString templateIdOfWorkbook(IKCoreDocument* workbook);
// The template id of the host's active workbook; empty when there is none.
QString activeTemplateId();
// Reads the property now, without the registry.
QString readTemplateIdProperty(IKCoreDocument* workbook);
// Whether the host's current skin is a dark one (its name ends in "_dark").
bool isDarkSkin();

} // namespace tmplhost

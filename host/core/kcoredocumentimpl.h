#pragma once
// The host's workbook object behind IKCoreDocument: an opened .xlsx file.

#include <QString>
#include <QVector>
#include <atomic>

#include "kcoredocument.h"
#include "kxlsxreader.h"

class KCoreDocument final : public IKCoreDocument
{
public:
    // Opens and reads path; null with *error on failure. The result has one reference.
    static KCoreDocument* open(const QString& path, QString* error);
    // A document from content already read (tests, new workbooks). One reference.
    static KCoreDocument* fromContent(const QString& path, const KXlsxContent& content);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IKCoreObject
    uint32_t getKind() override { return kCoreKindWorkbook; }
    // IKCoreDocument
    HRESULT get_CustomDocumentProperties(IKDocumentProperties** properties) override;
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_FullName(BSTR* path) override;
    HRESULT registerNotifyFilter(IKCoreNotifyFilter* filter) override;
    HRESULT unregisterNotifyFilter(IKCoreNotifyFilter* filter) override;

    QString filePath() const { return m_path; }
    QString fileName() const;
    const KXlsxContent& content() const { return m_content; }
    // Replaces the custom properties (the host's property editor; tests).
    void setCustomProperties(const QVector<KCustomProperty>& properties);
    // Sends code to every registered filter; filters may unregister meanwhile.
    void notifyFilters(int code);
    int notifyFilterCount() const { return m_filters.size(); }

private:
    KCoreDocument(const QString& path, const KXlsxContent& content);
    ~KCoreDocument();
    Q_DISABLE_COPY(KCoreDocument)

    std::atomic<ULONG> m_refs{1};
    QString m_path;
    KXlsxContent m_content;
    QVector<IKCoreNotifyFilter*> m_filters;
};

// The key a document goes by in documentActivated(): its address in base 10.
QString coreDocumentKey(IKCoreDocument* document);

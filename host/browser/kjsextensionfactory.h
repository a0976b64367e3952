#pragma once
// The browser library's factory of script-extension templates, and the template object
// it makes: the method table an extension declared, bound into page contexts.

#include "kjsextension.h"

#include <QString>
#include <QVector>
#include <atomic>

struct KJsMethodDecl {
    QString name;
    int id = 0;
    QVector<int> paramKinds;
};

class KJsExtentionTemplate final : public IKJsExtentionTemplate
{
public:
    // Takes a reference on the handler for as long as the template lives.
    explicit KJsExtentionTemplate(IJSExtentionTemplateHandler* handler);
    KJsExtentionTemplate(const KJsExtentionTemplate&) = delete;
    KJsExtentionTemplate& operator=(const KJsExtentionTemplate&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT bindObject(IJSExtentionObjectHandler* object, KJsContextHandle context) override;

    const QVector<KJsMethodDecl>& methods() const { return m_methods; }
    QVector<KJsMethodDecl>& methods() { return m_methods; }

    // Live templates in the process, for leak checks.
    static int liveCount();

private:
    ~KJsExtentionTemplate();

    std::atomic<ULONG> m_refs{1};
    IJSExtentionTemplateHandler* m_handler;
    QVector<KJsMethodDecl> m_methods;
};

class KJsExtentionFactory final : public IKJsExtentionFactory
{
public:
    // The process's factory; what sheetapp registers with the core application.
    static KJsExtentionFactory* instance();

    HRESULT createTemplate(IJSExtentionTemplateHandler* handler,
                           IKJsExtentionTemplate** out) override;

private:
    KJsExtentionFactory() = default;
};

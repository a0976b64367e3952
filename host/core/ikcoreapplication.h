#pragma once
// The core-application interface: what the host's application offers to documents,
// script pages and plug-ins.

#include <QString>

#include "oleauto.h"

struct IKCoreDocument;
struct IKJsExtentionFactory;

class IKCoreApplication
{
public:
    // The workbook of the current main window's active view; no reference added.
    virtual IKCoreDocument* getActiveDocument() = 0;
    // The script-extension factory registered for kind (0: the browser library's).
    virtual IKJsExtentionFactory* getJsExtentionFactory(int kind) = 0;
    // Opens an address in the host. E_FAIL when the host does not open it itself
    // (the caller then falls back to the system browser).
    virtual HRESULT openUrl(const QString& url, int flags) = 0;

protected:
    ~IKCoreApplication() = default;
};

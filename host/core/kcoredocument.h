#pragma once
// The host's core document interfaces, COM-style: reference counted, HRESULT results.
// A workbook is a core document; its automation side gives the custom document
// properties of the opened file.

#include <QMetaType>
#include <QtGlobal>

#include "oleauto.h"

// Kind code of a workbook among the host's core objects.
constexpr uint32_t kCoreKindWorkbook = 0x800002BB;
// Notification codes sent to notify filters.
constexpr int kCoreNotifyClose = 5;

struct IKCoreObject : IUnknown {
    virtual uint32_t getKind() = 0;

protected:
    ~IKCoreObject() = default;
};

// Receives notifications about core objects (a document closing: code 5).
// Return non-zero to keep receiving.
struct IKCoreNotifyFilter {
    virtual ~IKCoreNotifyFilter() = default;
    virtual int notify(int code, IKCoreObject* object) = 0;
};

struct IKDocumentProperty : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    // *value is overwritten (not cleared first); the caller clears it.
    virtual HRESULT get_Value(VARIANT* value) = 0;

protected:
    ~IKDocumentProperty() = default;
};

// The custom document properties in file order, a repeated name included.
struct IKDocumentProperties : IUnknown {
    virtual HRESULT get_Count(LONG* count) = 0;
    // index: VT_I4 (or VT_I2/VT_INT) from 1 to count; any other index gives
    // DISP_E_BADINDEX and *item null.
    virtual HRESULT get_Item(VARIANT index, IKDocumentProperty** item) = 0;

protected:
    ~IKDocumentProperties() = default;
};

struct IKCoreDocument : IKCoreObject {
    // Collection with one reference for the caller.
    virtual HRESULT get_CustomDocumentProperties(IKDocumentProperties** properties) = 0;
    // File name ("budget.xlsx") and full path.
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_FullName(BSTR* path) = 0;
    // A filter is held without a reference; unregister it before it goes away.
    // Registering the same filter twice keeps one registration.
    virtual HRESULT registerNotifyFilter(IKCoreNotifyFilter* filter) = 0;
    virtual HRESULT unregisterNotifyFilter(IKCoreNotifyFilter* filter) = 0;

protected:
    ~IKCoreDocument() = default;
};

// A view of a document in an MDI sub-window.
struct IKView : IUnknown {
    // The document shown, no reference added.
    virtual IKCoreDocument* getDocument() = 0;

protected:
    ~IKView() = default;
};

Q_DECLARE_METATYPE(IKCoreDocument*)

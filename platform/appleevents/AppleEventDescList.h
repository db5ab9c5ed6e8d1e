#pragma once
// The framework's descriptor-list object: a list of descriptors with a
// count and items numbered from 1, read as text or as raw descriptors, and
// appended to as text, integer or double items. Its descriptor form is a
// "list" descriptor (ToDesc, FromDesc).

#include "platform/appleevents/AppleEventManager.h"

#include <QString>
#include <QtGlobal>
#include <memory>

class AppleEventDescList {
public:
    AppleEventDescList() = default;

    qint64 Count() const { return qint64(mList.items.size()); }
    // Item `index` (from 1) as text: text items as they are, numbers and
    // booleans in their text form; empty for an index outside the list or an
    // item that is not text.
    QString StringItem(qint64 index) const;
    // Item `index` as it is; the null descriptor outside the list.
    AEDesc DescItem(qint64 index) const;

    void AppendString(const QString& text);  // "utxt"
    void AppendInteger(qint64 value);        // "long", or "comp" beyond 32 bits
    void AppendDouble(double value);         // "doub"
    void AppendDesc(const AEDesc& desc);

    const AEDescList& ToDesc() const { return mList; }
    // Null when the descriptor is not a list.
    static std::shared_ptr<AppleEventDescList> FromDesc(const AEDesc& desc);

private:
    AEDescList mList{typeAEList, false, {}, {}};
};

/*
 * Wraps one list descriptor and leaves index checks and coercion to the Apple Event Manager calls.
 * The typed appends make their descriptor with AppleEvent's makers and all end in AppendDesc.
 */
#include "platform/appleevents/AppleEventDescList.h"

#include "platform/appleevents/AppleEvent.h"

QString AppleEventDescList::StringItem(qint64 index) const
{
    AEDesc text;
    if (AEGetNthDesc(&mList, index, typeUnicodeText, nullptr, &text) != noErr)
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data.constData()), text.data.size() / 2);
}

AEDesc AppleEventDescList::DescItem(qint64 index) const
{
    AEDesc item;
    // The result code can be ignored, because a bad index leaves the item untouched as the null
    // descriptor.
    AEGetNthDesc(&mList, index, typeWildCard, nullptr, &item);
    return item;
}

void AppleEventDescList::AppendString(const QString& text)
{
    AppendDesc(AppleEvent::TextDesc(text));
}

void AppleEventDescList::AppendInteger(qint64 value)
{
    AppendDesc(AppleEvent::IntegerDesc(value));
}

void AppleEventDescList::AppendDouble(double value)
{
    AppendDesc(AppleEvent::DoubleDesc(value));
}

void AppleEventDescList::AppendDesc(const AEDesc& desc)
{
    // Index 0 means append.
    AEPutDesc(&mList, 0, &desc);
}

std::shared_ptr<AppleEventDescList> AppleEventDescList::FromDesc(const AEDesc& desc)
{
    if (!desc.isList())
        return nullptr;
    auto list = std::make_shared<AppleEventDescList>();
    // The items stay shared with the source until either side changes.
    list->mList = desc;
    return list;
}

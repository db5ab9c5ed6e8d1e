#include "core/CXML.h"

#include "platform/Baton.h"

#include <QSet>

#include <atomic>
#include <string>

CXML::CXML() : m_slots(1) {}

CXML::~CXML() = default;

quint64 CXML::nextValuesStamp()
{
    // Atomic because a document may be made on any thread, also one that
    // does not hold the baton; the counter never repeats within a run.
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// ---- Keys ----

QString CXML::foldKey(const QString& key)
{
    // Most keys are plain ASCII without capitals; they fold to themselves and
    // share the caller's text instead of allocating a folded copy.
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z'))
            return key.toCaseFolded();
    }
    return key;
}

qsizetype CXML::findEntry(const QString& folded) const
{
    if (m_index) {
        const auto it = m_index->constFind(folded);
        return it == m_index->constEnd() ? -1 : it.value();
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].folded == folded)
            return qsizetype(i);
    }
    return -1;
}

void CXML::rebuildIndex()
{
    if (m_entries.size() <= kIndexThreshold) {
        m_index.reset();
        return;
    }
    if (!m_index)
        m_index = std::make_unique<QHash<QString, qsizetype>>();
    m_index->clear();
    m_index->reserve(qsizetype(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index->insert(m_entries[i].folded, qsizetype(i));
}

const QString* CXML::findValue(const QString& key) const
{
    // Reads of a small document by an ASCII key (every append reads a
    // unit's settings this way) compare in place: folding the key would
    // allocate a copy for each key with a capital. An ASCII key folds one to
    // one, so comparing it ignoring case with the folded keys finds exactly
    // the entry the folded key would.
    if (!m_index) {
        bool ascii = true;
        for (const QChar c : key)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            for (const Entry& e : m_entries) {
                if (e.folded.size() == key.size() && QStringView(e.folded).compare(key, Qt::CaseInsensitive) == 0)
                    return &e.value;
            }
            return nullptr;
        }
    }
    const qsizetype at = findEntry(foldKey(key));
    return at < 0 ? nullptr : &m_entries[size_t(at)].value;
}

void CXML::storeValue(const QString& key, const QString& value)
{
    m_valuesStamp = nextValuesStamp();
    QString folded = foldKey(key);
    const qsizetype at = findEntry(folded);
    if (at >= 0) {
        m_entries[size_t(at)].value = value;
        return;
    }
    m_entries.push_back(Entry{key, folded, value});
    if (m_index)
        m_index->insert(folded, qsizetype(m_entries.size() - 1));
    else if (m_entries.size() > kIndexThreshold)
        rebuildIndex();
}

bool CXML::ObjectExists(const QString& key) const
{
    return findValue(key) != nullptr;
}

void CXML::removeObject(const QString& key)
{
    const qsizetype at = findEntry(foldKey(key));
    if (at < 0)
        return;
    m_valuesStamp = nextValuesStamp();
    m_entries.erase(m_entries.begin() + at);
    if (m_index)
        rebuildIndex();
}

qint64 CXML::GetKeyCount() const
{
    return qint64(m_entries.size());
}

QString CXML::GetKeyByIndex(qint64 index) const
{
    if (index < 0 || index >= qint64(m_entries.size()))
        return QString();
    return m_entries[size_t(index)].key;
}

QString CXML::GetStoredValueByIndex(qint64 index) const
{
    if (index < 0 || index >= qint64(m_entries.size()))
        return QString();
    return m_entries[size_t(index)].value;
}

void CXML::InsertValues(const CXMLRef& other)
{
    if (!other)
        throw NilObjectException("CXML::InsertValues: no document given");
    // Index loop re-checked each time: the other document may change while
    // this one yields.
    for (qint64 i = 0; i < other->GetKeyCount(); ++i) {
        const QString key = other->GetKeyByIndex(i);
        SetStringValue(key, other->GetStringValue(key));
        YieldToNextThread();
    }
}

void CXML::DeleteObjects()
{
    m_valuesStamp = nextValuesStamp();
    m_entries.clear();
    m_index.reset();
}

// ---- Child list ----

CXMLRef CXML::Clone() const
{
    auto copy = std::make_shared<CXML>();
    copy->Name = Name;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Stored texts are copied as they are: marked texts stay marked.
        copy->storeValue(m_entries[i].key, m_entries[i].value);
        YieldToNextThread();
    }
    for (size_t i = 1; i < m_slots.size(); ++i) {
        const CXMLRef child = m_slots[i];
        if (!child)
            throw NilObjectException("CXML::Clone: empty child slot " + std::to_string(i) + " in \"" +
                                     Name.toStdString() + "\"");
        copy->m_slots.push_back(child->Clone());
        YieldToNextThread();
    }
    return copy;
}

bool CXML::subtreeHolds(const CXML* node) const
{
    // Iterative, and each document looked at once, so that a wide tree with
    // shared children cannot make this slow or deep.
    std::vector<const CXML*> pending{this};
    QSet<const CXML*> seen;
    while (!pending.empty()) {
        const CXML* doc = pending.back();
        pending.pop_back();
        if (doc == node)
            return true;
        if (seen.contains(doc))
            continue;
        seen.insert(doc);
        for (const CXMLRef& child : doc->m_slots) {
            if (child)
                pending.push_back(child.get());
        }
    }
    return false;
}

void CXML::refuseCycle(const CXMLRef& child, const char* operation) const
{
    if (child && child->subtreeHolds(this))
        throw CXMLCycleError(std::string("CXML::") + operation + ": \"" + child->Name.toStdString() +
                             "\" holds the document it would be placed in");
}

void CXML::InsertContainer(const CXMLRef& child)
{
    if (!child)
        return;
    refuseCycle(child, "InsertContainer");
    m_slots.push_back(child);
}

size_t CXML::findChildSlot(const QString& name, qint64 n, const char* operation) const
{
    if (n < 1)
        return 0;
    qint64 seen = 0;
    for (size_t i = 1; i < m_slots.size(); ++i) {
        const CXMLRef child = m_slots[i];
        if (!child)
            throw NilObjectException(std::string("CXML::") + operation + ": empty child slot " + std::to_string(i) +
                                     " in \"" + Name.toStdString() + "\"");
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0 && ++seen == n)
            return i;
        YieldToNextThread();
    }
    return 0;
}

CXMLRef CXML::GetContainer(const QString& name, qint64 n) const
{
    const size_t slot = findChildSlot(name, n, "GetContainer");
    return slot > 0 && slot < m_slots.size() ? m_slots[slot] : nullptr;
}

qint64 CXML::GetContainerCount(const QString& name) const
{
    qint64 count = 0;
    for (size_t i = 1; i < m_slots.size(); ++i) {
        const CXMLRef child = m_slots[i];
        if (!child)
            throw NilObjectException("CXML::GetContainerCount: empty child slot " + std::to_string(i) + " in \"" +
                                     Name.toStdString() + "\"");
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0)
            ++count;
        YieldToNextThread();
    }
    return count;
}

void CXML::removeContainer(const CXMLRef& child)
{
    if (!child)
        return;
    for (size_t i = 1; i < m_slots.size(); ++i) {
        if (m_slots[i] == child) {
            m_slots.erase(m_slots.begin() + qsizetype(i));
            return;
        }
        YieldToNextThread();
    }
}

void CXML::removeContainer(const QString& name, qint64 n)
{
    const size_t slot = findChildSlot(name, n, "removeContainer");
    if (slot > 0 && slot < m_slots.size())
        m_slots.erase(m_slots.begin() + qsizetype(slot));
}

void CXML::ReplaceContainer(const QString& name, qint64 n, const CXMLRef& replacement)
{
    refuseCycle(replacement, "ReplaceContainer");
    const size_t slot = findChildSlot(name, n, "ReplaceContainer");
    if (slot > 0 && slot < m_slots.size())
        m_slots[slot] = replacement;
}

void CXML::Release()
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const CXMLRef child = m_slots[i];
        if (child) {
            child->Release();
            if (i < m_slots.size())
                m_slots[i].reset();
        }
        YieldToNextThread();
    }
}

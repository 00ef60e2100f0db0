#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "finders/CIPCEntry.hpp"
#include "platform/util/CStringArrayView.hpp"
#include "platform/util/Memory.hpp"
#include "query/IFinder.hpp"

// The option list given with --options, --dmenu or by a later start over IPC. While it is the
// query processor's override finder, every query comes here whole.
class CIPCFinder : public IFinder {
public:
    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override;

    // Replace the whole list; options are kept as given, empty ones and duplicates included.
    void setOptions(const std::vector<std::string>& options);
    // The IPC server's form. A null pointer counts as an empty option.
    void setOptions(const std::vector<const char*>& options);
    // A list as it came over the socket; when the view has an owner, the table keeps that
    // instead of a copy of the texts.
    void setOptions(const Zudorozid::String::CStringArrayView& options);

    // Number of options in the current list.
    size_t optionCount() const;

private:
    // One generation of options: every text and search string in one block, the entries in
    // one vector. Only the finder owns it; published results carry copies of their options.
    struct SOptionTable;

    // With a `source`, the texts stay where `options` has them, which `source` keeps alive.
    template <typename List>
    void replaceOptions(const List& options, Zudorozid::Memory::CSharedPointer<const void> source);

    mutable std::mutex m_lock; // guards both members; held across fuzzySearch
    Zudorozid::Memory::CSharedPointer<SOptionTable> m_options;
    std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>> m_searchList;
};

inline Zudorozid::Memory::CSharedPointer<CIPCFinder> g_pIPCFinder;

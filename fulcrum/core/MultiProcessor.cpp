/*
 * Asks the platform for the processor count on first use and keeps it in one process-wide atomic.
 * Constructing a CMultiProcessor is what triggers the query, so both static methods build one
 * before touching the count.
 */
#include "fulcrum/core/MultiProcessor.h"

#include "platform/SystemInfo.h"

#include <atomic>

namespace {

std::atomic<uint32_t> gProcessorCount{0};
std::atomic<bool> gInitialized{false};

} // namespace

CMultiProcessor::CMultiProcessor()
{
    bool expected = false;
    // Only the caller that flips the flag from false to true runs the query; later constructions
    // change nothing.
    if (gInitialized.compare_exchange_strong(expected, true)) {
        uint32_t count = platform::ProcessorCount();
        // A system answer of 0 is stored as 1, so code that divides by the count can work with it.
        gProcessorCount.store(count ? count : 1);
    }
}

uint32_t CMultiProcessor::GetNumberOfProcessors()
{
    CMultiProcessor once;
    return gProcessorCount.load();
}

void CMultiProcessor::SetNumberOfProcessors(uint32_t count)
{
    // The query has to come first: otherwise the first later construction would overwrite the
    // count set here.
    CMultiProcessor once;
    gProcessorCount.store(count);
}

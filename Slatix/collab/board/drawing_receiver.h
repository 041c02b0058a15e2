#pragma once
// The drawing commands other boards send, applied to this board's engine with
// sending off, so that nothing goes back to the room. Operator messages and
// received entities are counted in the traffic statistics.
//
// Owned by CBoardSession, on its UI thread; it observes the engine, the
// statistics and the download list, where received pictures wait for their file.

#include <cstdint>
#include <functional>
#include <span>

#include "Slatix/collab/board/download_list.h"
#include "Slatix/collab/board/traffic_stats.h"

namespace slatix {

class CElectronicPenCore;

class DrawingReceiver
{
public:
    DrawingReceiver(CElectronicPenCore& core, TrafficStats& stats, DownloadList& downloads)
        : m_core(core), m_stats(stats), m_downloads(downloads)
    {
    }

    // What only the frame can do: see CBoardSession::SetFrameHooks.
    void SetFrameHooks(std::function<void(int pageId)> removePage, std::function<void(bool on)> fullScreen)
    {
        m_removePage = std::move(removePage);
        m_fullScreen = std::move(fullScreen);
    }

    // False for a code that is not a drawing command.
    bool Apply(std::uint8_t code, std::span<const std::uint8_t> payload);

private:
    CElectronicPenCore& m_core;
    TrafficStats& m_stats;
    DownloadList& m_downloads;
    std::function<void(int)> m_removePage;
    std::function<void(bool)> m_fullScreen;
};

}  // namespace slatix

#pragma once
// CNarServer, the program's network render server: the pending job prepared from the make-movie
// settings and the job the network render panels show, the restoring of jobs the index still
// marks as pending, and the client list "ClientList.txt" beside the job index (824-byte client
// records, one after another).

#include "quarn/netrender/NarDispatcher.h"
#include "quarn/netrender/NetFragProcServer.h"

#include <functional>
#include <string>

constexpr const char* kNarClientListName = "ClientList.txt";

class CUIHostCanvas;

class CNarServer : public CNetFragProcServer {
public:
    explicit CNarServer(uint32_t bindAddress = 0, std::string folder = {});
    ~CNarServer() override;

    void RestoreJob(const SJobIndexRecord& record) override;
    // A pending job for the movie when there is none: its settings, its folder with the scene
    // copy that saveScene writes (given its path); it becomes the current job and takes the
    // saved client list. Nothing pending is left behind on failure.
    void CreateNextJob(const SNarRenderSettings& settings, const char* documentName,
                       const std::function<bool(const std::string&)>& saveScene);
    // Hands the pending job to the server and runs it; it stays the current job.
    void RunNextJob();
    // Makes the job the current one (null for none).
    void SetCurrentJob(CNarDispatcher* job);
    // Withdraws the pending job: no longer the current one, its folder deleted, forgotten.
    void DropNextJob();

    void SaveClientList();
    void LoadClientList();
    std::string ClientListPath() const { return Folder() + kNarClientListName; }

    CNarDispatcher* CurrentJob() const { return m_pCurrentJob; }
    CNarDispatcher* NextJob() const { return m_pNextJob; }
    // The network render panels, stored by each when it is laid out (not owned).
    void SetSettingsPanel(CUIHostCanvas* panel) { m_pSettingsPanel = panel; }
    void SetManagerPanel(CUIHostCanvas* panel) { m_pManagerPanel = panel; }
    CUIHostCanvas* SettingsPanel() const { return m_pSettingsPanel; }
    CUIHostCanvas* ManagerPanel() const { return m_pManagerPanel; }

    // Whether new jobs are cut into tiles: the settings panel's choice.
    static inline bool sUseTilesDefault = true;
    // Opens the network render manager when a job starts; may be left unset.
    static std::function<void()> sShowManager;

private:
    CNarDispatcher* m_pCurrentJob = nullptr;
    CNarDispatcher* m_pNextJob = nullptr;
    CUIHostCanvas* m_pSettingsPanel = nullptr;
    CUIHostCanvas* m_pManagerPanel = nullptr;
};

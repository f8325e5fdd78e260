// The network render windows of the started program: the quit question about running jobs, the
// network render manager, the settings panel, and a network movie rendered by two render nodes.

#include "quarn/shell/tests/StartupFixture.h"

namespace {

// A network job whose state the test sets.
class CStartupNetworkJob : public CNetTestJob {
public:
    void SetState(int32_t state) { m_nJobState = state; }
};

// Lets go of Control on the third poll of a key loop, counting the polls made while it was held.
int gStartupCommandPolls = 0;
void StartupReleaseControlHook()
{
    if (++gStartupCommandPolls == 3)
        platform::InjectKey(0, VK_CONTROL, false);
}

} // namespace

// A quit while the network renders this document's movie asks about the jobs first: the purge
// question opens, nothing else happens and the program keeps running; its Cancel keeps the jobs,
// its Quit cancels the running one and quits again. With the network option off, or with no job
// running, the quit goes on to the save-changes question.
TEST_F(StartupTest, AQuitWhileANetworkJobRunsAsksAboutTheJobsFirst)
{
    CStartupTestApp& app = MakeApp();
    app.runLoop = true;
    app.stopAfterPasses = 2500;
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        CUIHostCanvas* purge = manager.Window(CPaletteManager::kNetRenderPurgeJobs);
        CUIHostCanvas* question = manager.Window(CPaletteManager::kSaveChanges);
        CNarServer* server = a.NetRenderServer();
        ASSERT_TRUE(doc && purge && question && server);
        server->Start();
        auto* job = new CStartupNetworkJob();
        NetTestJobPtr held(job);
        job->Init(CXPUUID());
        server->WriteJobIndexEntry(CXPUUID(), 1);
        server->AddJob(job);
        ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);

        struct Case {
            uint8_t networkOption;
            int32_t state;
            bool asksAboutJobs;
        };
        for (const Case& c : {Case{1, kJobRunning, true}, Case{0, kJobRunning, false}, Case{1, kJobStopped, false},
                              Case{1, kJobNew, false}}) {
            SCOPED_TRACE(testing::Message() << "option " << int(c.networkOption) << ", state " << c.state);
            doc->useNetworkMovie = c.networkOption;
            job->SetState(c.state);
            EXPECT_EQ(manager.ExecuteCommand(kCommandQuit), kStatusHandled);
            EXPECT_TRUE(a.IsRunning());
            EXPECT_EQ(purge->Visible(), c.asksAboutJobs);
            EXPECT_EQ(question->Visible(), !c.asksAboutJobs);
            EXPECT_EQ((doc->DocumentFlags() & CDocWindow::kQuitWaiting) != 0, !c.asksAboutJobs);
            // Cancel keeps the program, its changes and its jobs.
            if (c.asksAboutJobs)
                EXPECT_EQ(StartupSend(a, "purgecancel", "purge jobs"), kStatusHandled);
            else
                EXPECT_EQ(StartupSend(a, "save cancel", "save changes"), 0);
            ASSERT_FALSE(purge->Visible());
            ASSERT_FALSE(question->Visible());
            EXPECT_EQ(server->GetJobCount(), 1);
        }
        // Another window's "purge jobs" message asks the question too; hidden, its buttons are
        // passed by.
        EXPECT_EQ(StartupSend(a, "purgecancel", "purge jobs"), 0);
        EXPECT_EQ(StartupSend(a, "purge jobs", "document"), kStatusHandled);
        EXPECT_TRUE(purge->Visible());
        EXPECT_EQ(StartupSend(a, "purgecancel", "purge jobs"), kStatusHandled);
        EXPECT_FALSE(purge->Visible());
        EXPECT_EQ(server->GetJobCount(), 1);

        // Quit in the purge question cancels the running job and quits again: the changed
        // document is asked about next.
        doc->useNetworkMovie = 1;
        job->SetState(kJobRunning);
        EXPECT_EQ(manager.ExecuteCommand(kCommandQuit), kStatusHandled);
        ASSERT_TRUE(purge->Visible());
        (void)StartupSend(a, "quit", "purge jobs");
        EXPECT_FALSE(purge->Visible());
        EXPECT_EQ(server->GetJobCount(), 0);
        EXPECT_EQ(job->folderDeletions, 1);
        EXPECT_TRUE(question->Visible());
        EXPECT_TRUE(doc->DocumentFlags() & CDocWindow::kQuitWaiting);
        EXPECT_EQ(StartupSend(a, "save cancel", "save changes"), 0);
        EXPECT_TRUE(a.IsRunning());
        server->Stop();
    }));
}

// The network render manager lists the server's jobs: a job added while it is shown is
// selected; its keys select (Control+A its own, not the document's Select All behind it, which
// answers again once it is closed), move the selection, cancel (Delete: the selected first row
// of four leaves three with row 0 selected) and close it (Escape), which forgets the finished
// jobs and keeps the running and stopped ones.
TEST_F(StartupTest, TheNetworkRenderManagerListsCancelsAndForgetsFinishedJobsOnClosing)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        auto* window = dynamic_cast<CNetRenderManager*>(manager.Window(CPaletteManager::kNetRenderManager));
        CNarServer* server = a.NetRenderServer();
        ASSERT_TRUE(window && server);
        server->Start();
        std::vector<NetTestJobPtr> held;
        const auto add = [&](int32_t state) {
            auto* job = new CStartupNetworkJob();
            held.emplace_back(job);
            job->Init(CXPUUID());
            job->SetState(state);
            server->AddJob(job);
            return job;
        };
        CDocWindow* doc = manager.DocWindow();
        ASSERT_NE(doc, nullptr);
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(RunCreatePaletteCommand(doc->CommandHost(), *entry), kNoErr);
        C3dObject* sphere = StartupMade(*doc);
        ASSERT_NE(sphere, nullptr);
        ClearSelection(doc->Document().Selection());
        add(kJobFinished);
        add(kJobRunning);
        EXPECT_EQ(StartupSend(a, "show", "netrender manager"), kStatusHandled);
        ASSERT_TRUE(window->Visible());
        CCustomList& list = window->JobList();
        EXPECT_EQ(list.Rows(), 2u);
        EXPECT_EQ(list.Columns(), 3u);
        EXPECT_TRUE(list.SelectedRows().empty());
        // The rows show each job's state from the window's texts; no steps show "-".
        EXPECT_EQ(list.CellText(1, 0), "Finished");
        EXPECT_EQ(list.CellText(1, 1), "Running");
        EXPECT_EQ(list.CellText(2, 1), "-");
        // Real clicks on the list: a row, Shift on the other row, then beside every row.
        ASSERT_NE(list.ViewArea(), nullptr);
        const HWND destination = window->DestWindow();
        const RECT placed = platform::GetWindowRect(destination);
        const auto click = [&](uint32_t column, uint32_t row, bool shift) {
            const CiRect cell = list.CellRect(column, row);
            const C2iVector at = list.ViewArea()->LocalToFulcrumDesktop(
                C2iVector((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
            if (shift)
                platform::InjectKey(a.AppWindow(), VK_SHIFT, true);
            platform::SetCursorPos(POINT{at.x, at.y});
            a.Dispatch();
            platform::InjectButton(destination, 0, true, POINT{at.x - placed.left, at.y - placed.top});
            platform::InjectButton(destination, 0, false, POINT{at.x - placed.left, at.y - placed.top});
            a.Dispatch();
            if (shift)
                platform::InjectKey(a.AppWindow(), VK_SHIFT, false);
            a.Dispatch();
        };
        click(0, 1, false);
        EXPECT_EQ(list.SelectedRows(), std::vector<uint32_t>{1}) << "a click selects its row";
        click(2, 0, true);
        EXPECT_EQ(list.SelectedRows(), (std::vector<uint32_t>{0, 1})) << "Shift extends from the anchor";
        click(0, 5, false);
        EXPECT_TRUE(list.SelectedRows().empty()) << "a click below the rows clears the selection";

        CStartupNetworkJob* stopped = add(kJobStopped);
        EXPECT_EQ(StartupSend(a, "updateui", "netrender manager"), kNoErr);
        EXPECT_EQ(list.SelectedRows(), std::vector<uint32_t>{2}) << "the new last job is selected";
        // Keys reach the shown manager: A alone does nothing; arrows move the selection.
        const HWND keys = a.AppWindow();
        const auto press = [&](UINT key) {
            platform::InjectKey(keys, key, true);
            a.Dispatch();
            platform::InjectKey(keys, key, false);
            a.Dispatch();
        };
        press('A');
        EXPECT_EQ(list.SelectedRows(), std::vector<uint32_t>{2});
        press(VK_DOWN);
        EXPECT_EQ(list.SelectedRows(), std::vector<uint32_t>{2}) << "down from the last row stays there";
        // Control+A is the modal manager's, not the document's Select All behind it.
        StartupPressKey(a, {VK_CONTROL}, 'A');
        EXPECT_EQ(list.SelectedRows(), (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_FALSE(sphere->Flags() & C3dObject::kSelected) << "the document's selection is left alone";
        press(VK_UP);
        EXPECT_EQ(list.SelectedRows(), std::vector<uint32_t>{0}) << "up from the first selected row stays at 0";
        press(VK_DOWN);
        EXPECT_EQ(list.SelectedRows(), std::vector<uint32_t>{1});
        // Control+S waits until Control is let go before it asks for the settings.
        gStartupCommandPolls = 0;
        platform::SetInputPollHook(&StartupReleaseControlHook);
        platform::InjectKey(keys, VK_CONTROL, true);
        platform::InjectKey(keys, 'S', true);
        a.Dispatch();
        platform::SetInputPollHook(nullptr);
        EXPECT_GE(gStartupCommandPolls, 3) << "the key waited for Control's release";
        EXPECT_FALSE(a.CommandDown());
        platform::InjectKey(keys, 'S', false);
        a.Dispatch();
        EXPECT_TRUE(window->Visible());

        add(kJobFinished);
        (void)StartupSend(a, "updateui", "netrender manager");
        ASSERT_EQ(list.SelectedRows(), std::vector<uint32_t>{3});
        for (int i = 0; i < 3; ++i)
            press(VK_UP);
        ASSERT_EQ(list.SelectedRows(), std::vector<uint32_t>{0});
        press(VK_DELETE);
        EXPECT_EQ(server->GetJobCount(), 3);
        EXPECT_EQ(list.Rows(), 3u);
        EXPECT_EQ(list.SelectedRows(), std::vector<uint32_t>{0});

        press(VK_ESCAPE);
        EXPECT_FALSE(window->Visible());
        StartupPressKey(a, {VK_CONTROL}, 'A');
        EXPECT_TRUE(sphere->Flags() & C3dObject::kSelected) << "nothing modal: Control+A selects all in the document";
        ASSERT_EQ(server->GetJobCount(), 2) << "the finished job is forgotten";
        EXPECT_EQ(server->GetJobInfo(0).state, kJobRunning);
        EXPECT_EQ(server->GetJobInfo(1).job, stopped);
        server->Stop();
    }));
}

// The network render settings panel edits the current job: it opens with the job's name and
// the default address, Return in the address field adds the typed client, the keys reach its
// list, the tiles switch follows only a new job, and OK names the job, cuts it as chosen and
// (in settings mode) makes the choice the default for new jobs.
TEST_F(StartupTest, TheNetworkRenderSettingsPanelAddsClientsAndNamesTheJob)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        auto* panel = dynamic_cast<CNetRender*>(manager.Window(CPaletteManager::kNetRender));
        CNarServer* server = a.NetRenderServer();
        ASSERT_TRUE(panel && server);
        EXPECT_EQ(StartupSend(a, "netrender settings", "make movie"), kStatusHandled);
        EXPECT_FALSE(panel->Visible()) << "no current job, no panel";

        SNarRenderSettings settings;
        settings.width = 250;
        settings.height = 120;
        settings.bytesPerRow = 1000;
        settings.startFrame = settings.endFrame = 4;
        const std::string folder = std::filesystem::temp_directory_path() / "quarn-netrender-settings";
        std::filesystem::create_directories(folder);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        server->CreateNextJob(settings, "valley.vl7", [](const std::string& path) {
            std::ofstream(path, std::ios::binary) << "scene";
            return true;
        });
        CNarDispatcher* job = server->CurrentJob();
        ASSERT_NE(job, nullptr);
        const bool tilesBefore = CNarServer::sUseTilesDefault;
        EXPECT_EQ(StartupSend(a, "netrender settings", "make movie"), kStatusHandled);
        ASSERT_TRUE(panel->Visible());
        EXPECT_FALSE(panel->PropertiesMode());
        ASSERT_TRUE(panel->AddressField() && panel->NameField());
        EXPECT_STREQ(panel->AddressField()->GetText(), CNetRender::kDefaultAddress);
        EXPECT_STREQ(panel->NameField()->GetText(), job->Name());
        EXPECT_TRUE(panel->NameField()->IsFocused());
        EXPECT_TRUE(panel->UseTilesOn());

        const HWND keys = a.AppWindow();
        const auto press = [&](UINT key) {
            platform::InjectKey(keys, key, true);
            a.Dispatch();
            platform::InjectKey(keys, key, false);
            a.Dispatch();
        };
        // Tab to the address field; Return there adds the client typed.
        press(VK_TAB);
        EXPECT_TRUE(panel->AddressField()->IsFocused());
        (void)panel->AddressField()->SetText("10.0.0.7");
        press(VK_RETURN);
        ASSERT_EQ(job->GetClientCount(), 1);
        EXPECT_EQ(panel->ClientList().Rows(), 1u);
        EXPECT_EQ(panel->ClientList().CellText(0, 0), "On");
        EXPECT_EQ(panel->ClientList().CellText(2, 0), "Not asked");
        EXPECT_EQ(panel->ClientList().CellText(3, 0), "-");
        (void)panel->AddressField()->SetText("10.0.0.8");
        press(VK_RETURN);
        EXPECT_EQ(panel->ClientList().Rows(), 2u);
        // A node found on another thread joins the list once the heartbeat hands its refresh
        // to the interface thread; the job thread draws nothing itself.
        std::thread([job] { job->AddClient(inet_addr("10.0.0.9"), kNodeIdle, "ridge"); }).join();
        EXPECT_EQ(panel->ClientList().Rows(), 2u);
        (void)a.Heartbeat(false, false, true);
        ASSERT_EQ(panel->ClientList().Rows(), 3u);
        EXPECT_EQ(panel->ClientList().CellText(1, 2), "ridge");

        // Back in the list (no field focused) Down selects and Delete disconnects.
        press(VK_TAB);
        ClearFieldFocus(*panel);
        press(VK_DOWN);
        EXPECT_EQ(panel->ClientList().CellState(1, 0), CListContainer::kCellSelected);
        press(VK_DELETE);
        EXPECT_EQ(job->GetClientCount(), 2) << "the selected client is disconnected";

        // The tiles switch follows a new job; OK names it and cuts it whole.
        EXPECT_EQ(StartupSend(a, "use tile", "netrender settings"), kStatusHandled);
        EXPECT_FALSE(panel->UseTilesOn());
        (void)panel->NameField()->SetText("Valley flight");
        EXPECT_EQ(StartupSend(a, "save client list", "netrender settings"), kStatusHandled);
        EXPECT_FALSE(panel->SaveClientListOn());
        EXPECT_EQ(StartupSend(a, "ok", "netrender settings"), kStatusHandled);
        EXPECT_FALSE(panel->Visible());
        EXPECT_STREQ(job->Name(), "Valley flight");
        EXPECT_FALSE(job->UseTiles());
        EXPECT_EQ(job->StepCount(), 1) << "one frame, one step";
        EXPECT_FALSE(CNarServer::sUseTilesDefault) << "settings mode keeps the choice for new jobs";

        // Properties mode edits the job only.
        EXPECT_EQ(StartupSend(a, "netrender properties", "netrender manager"), kStatusHandled);
        EXPECT_TRUE(panel->PropertiesMode());
        EXPECT_FALSE(panel->SaveClientListOn()) << "the switch remembers its last choice";
        EXPECT_EQ(StartupSend(a, "use tile", "netrender settings"), kStatusHandled);
        EXPECT_EQ(StartupSend(a, "ok", "netrender settings"), kStatusHandled);
        EXPECT_TRUE(job->UseTiles());
        EXPECT_FALSE(CNarServer::sUseTilesDefault);

        // A job that ends on its own thread reports through the heartbeat: the render report
        // opens on the interface thread with the job's name and its statistics.
        auto* report = dynamic_cast<CReportRender*>(manager.Window(CPaletteManager::kReportRender));
        ASSERT_NE(report, nullptr);
        (void)report->Hide();
        SRenderStats stats;
        stats.words[0] = 500;
        std::thread([&stats] { CNarDispatcher::sPostRenderReport(stats, "Valley flight"); }).join();
        EXPECT_FALSE(report->Visible());
        (void)a.Heartbeat(false, false, true);
        EXPECT_TRUE(report->Visible());
        ASSERT_TRUE(report->Text(0) && report->Text(0)->TxString());
        EXPECT_STREQ(report->Text(0)->TxString(), "Valley flight");
        EXPECT_EQ(StartupSend(a, "ok", "report render time"), kStatusHandled);

        CNarServer::sUseTilesDefault = tilesBefore;
        CNetRender::sSaveClientList = true;
        server->DropNextJob();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }));
}

// A network movie that starts opens the network render manager: the movie command with the
// network switch on runs the job prepared for the document.
TEST_F(StartupTest, ANetworkMovieThatStartsShowsTheNetworkRenderManager)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CPaletteManager& manager = a.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        CUIHostCanvas* window = manager.Window(CPaletteManager::kNetRenderManager);
        CNarServer* server = a.NetRenderServer();
        ASSERT_TRUE(doc && window && server);
        const std::string folder = std::filesystem::temp_directory_path() / "quarn-netrender-show";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        ASSERT_NO_THROW(PrepareNetworkMovieJob(*server, *doc));
        CNarDispatcher* job = server->NextJob();
        ASSERT_NE(job, nullptr);
        EXPECT_FALSE(window->Visible());
        doc->useNetworkMovie = 1;
        EXPECT_EQ(doc->RenderMovie(false), kNoErr);
        EXPECT_TRUE(window->Visible()) << "the job's start shows the manager";
        EXPECT_EQ(server->NextJob(), nullptr);
        EXPECT_EQ(server->CurrentJob(), job);
        // Selecting the job's row in the manager's list makes it the current job again.
        server->SetCurrentJob(nullptr);
        auto* shown = dynamic_cast<CNetRenderManager*>(window);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(StartupSend(a, "updateui", "netrender manager"), kNoErr);
        ASSERT_GE(shown->JobList().Rows(), 1u);
        shown->JobList().SelectCell(1, 0);
        EXPECT_EQ(server->CurrentJob(), job);
        doc->useNetworkMovie = 0;
        server->Stop();
        EXPECT_EQ(StartupSend(a, "hide", "netrender manager"), kStatusHandled);
        server->SetCurrentJob(nullptr);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }));
}

// ---- A network movie of the started program on two render nodes -----------------------------------

namespace {

class StartupNetworkDesktop : public StartupDesktop {};

} // namespace

// The program's own network movie on two quarn-node processes: the job is prepared for the
// document as the make-movie dialog's network button prepares it, the two nodes are added as the
// settings panel's Add adds them, and the movie command starts it. The network render manager
// opens and shows the job while the nodes render it (the screen is kept as
// "network-render-manager.png" when QUARN_SHOT_DIR names a folder), and every step is done.
TEST_F(StartupNetworkDesktop, TheNetworkRenderManagerShowsTheJobThatTwoNodesRender)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    const SNetConfig savedConfig = NetConfig();
    const SNetConfig config = NetTestPortConfig(4);
    SetNetConfig(config);
    const char* addresses[] = {"127.0.0.171", "127.0.0.172"};
    std::vector<int32_t> nodes;
    for (const char* address : addresses) {
        int32_t error = 0;
        nodes.push_back(platform::StartProgram(
            {QUARN_NODE_PROGRAM, "--address", address, "--notify-port", std::to_string(config.nodeNotifyPort),
             "--command-port", std::to_string(config.nodeCommandPort), "--host-port",
             std::to_string(config.hostDatagramPort), "--node-port", std::to_string(config.nodeDatagramPort),
             "--announce", address, "--threads", "1"},
            error));
        EXPECT_GT(nodes.back(), 0) << error;
    }
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        CDocWindow* doc = a.PaletteManager().DocWindow();
        CNarServer* server = a.NetRenderServer();
        CUIHostCanvas* manager = a.PaletteManager().Window(CPaletteManager::kNetRenderManager);
        ASSERT_TRUE(doc && server && manager);
        ASSERT_EQ(StartupSend(a, "sphere", "create palette"), kStatusHandled);
        Beat(200);
        ASSERT_NO_THROW(PrepareNetworkMovieJob(*server, *doc));
        CNarDispatcher* job = server->NextJob();
        ASSERT_NE(job, nullptr);
        for (const char* address : addresses)
            job->AddClient(inet_addr(address), kNodeIdle, nullptr);
        job->retain();
        ASSERT_NO_THROW(StartNetworkMovieJob(*server));
        EXPECT_TRUE(BeatUntil([&] { return manager->Visible(); }, 10000)) << "the manager opens with the job";
        EXPECT_TRUE(BeatUntil([&] { return job->GetInfo().doneCount > 0; }, 60000)) << "the nodes deliver steps";
        Beat(500);
        if (const char* folder = std::getenv("QUARN_SHOT_DIR"))
            (void)uires::WritePng(std::string(folder) + "/network-render-manager.png",
                                  GrabScreen(input_.Display(), 0, 0, 1024, 768));
        EXPECT_TRUE(BeatUntil(
            [&] {
                const SNetJobInfo info = job->GetInfo();
                return info.stepCount > 0 && info.doneCount == info.stepCount;
            },
            180000))
            << "steps done " << job->GetInfo().doneCount << " of " << job->GetInfo().stepCount;
        server->Stop();
        job->ReleaseRefCounted();
    }));
    for (int32_t pid : nodes)
        platform::EndProgram(pid);
    for (int32_t pid : nodes)
        for (int wait = 0; wait < 2000 && platform::ProgramRunning(pid); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetNetConfig(savedConfig);
}

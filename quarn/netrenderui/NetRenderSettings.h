#pragma once
// CNetRender: the modal panel in which the user prepares the clients of the current network job:
// the job's clients with their state, adding one by its address (any other text is a node name
// searched for on the network), searching, updating, enabling and disconnecting clients, the
// job's name, and whether the client list is saved and the job cut into tiles. Opened as
// "netrender settings" its choices also become the defaults; as "netrender properties" (from
// the manager) it edits the one job.

#include <cstdint>
#include <memory>
#include <string>

#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIScrollBar.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/netrenderui/NetRenderPanels.h"

class CFoStyle;
class CImElement;
class CIxColor;
class CNarDispatcher;
class CNarServer;

// The client list as the panel shows it: the enabled check, name, availability, step and
// progress of each client.
class CNetClientList : public CNetListContainer {
public:
    using CNetListContainer::CNetListContainer;
    std::string CellText(uint32_t column, uint32_t row) const override;
};

class CNetRender : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "netrender settings";
    // The address the entry field offers at opening, selected so that typing replaces it.
    static constexpr const char* kDefaultAddress = "192.168.1.2";
    static constexpr uint32_t kFieldLength = 256;

    // Kept between openings: the save-client-list switch (the tiles default of new jobs is the
    // server's).
    static inline bool sSaveClientList = true;

    CNetRender(CUICmFunction* function, CResourceEnv* env);
    ~CNetRender() override;
    CNetRender(const CNetRender&) = delete;
    CNetRender& operator=(const CNetRender&) = delete;

    int32_t SetupDialog(CResourceEnv* env) override;
    // "netrender settings" and "netrender properties" open the panel for the server's current
    // job; messages of class "netrender settings" are its commands.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // Shows the panel modally for the current job; 1 without one.
    int32_t Open(bool properties);
    void SetServer(CNarServer* server) { server_ = server; }

    CNetClientList& ClientList() { return list_; }
    CUIScrollBar& ScrollBar() { return scroll_; }
    CTextEdit* AddressField() const { return addressField_; }
    CTextEdit* NameField() const { return nameField_; }
    bool SaveClientListOn() const { return saveList_; }
    bool UseHostOn() const { return useHost_; }
    bool UseTilesOn() const { return useTiles_; }
    bool PropertiesMode() const { return properties_; }

private:
    CNarServer* Server_() const;
    CNarDispatcher* Job_() const;
    int32_t Command_(const char* name);
    void Confirm_();
    void Add_();
    void Search_(const char* name);
    void Disconnect_();
    void RefreshList_();
    void ShowSwitches_();
    void MoveSelection_(bool down, bool extend);
    static int32_t Scrolled_(CUIControl::_CtrlMessage* message);
    // The panel's member of the application's heartbeat: its elements' own heartbeat.
    static int32_t Heartbeat_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

    CNarServer* server_ = nullptr;
    CNetClientList list_;
    CUIScrollBar scroll_;
    CTextEditTable fields_;
    CTextEdit* addressField_ = nullptr;
    CTextEdit* nameField_ = nullptr;
    CImElement* saveListSwitch_ = nullptr;
    CImElement* useHostSwitch_ = nullptr;
    CImElement* useTilesSwitch_ = nullptr;
    std::unique_ptr<CFoStyle> style_;
    std::unique_ptr<CIxColor> colours_;
    bool saveList_ = true;
    bool useHost_ = false;
    bool useTiles_ = true;
    bool properties_ = false;
    bool listReady_ = false;
    bool busy_ = false;
    bool heartbeatSubscribed_ = false;
};

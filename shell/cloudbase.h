#ifndef BRIMLOCK_SHELL_CLOUDBASE_H
#define BRIMLOCK_SHELL_CLOUDBASE_H

// The base of a cloud worker: what the main window and the synchronisation request call on one.
// This edition has no cloud back end and creates no worker, so Global::CloudInstance stays null;
// the shell is written against this base so that a worker can be added without touching it.

#include <wx/event.h>
#include <wx/object.h>

enum CloudStatusEnum {
    CloudStatusMismatch = -1,
    CloudStatusNotConfigured = 0,
    CloudStatusConfigured = 1,
    CloudStatusConnecting = 2,
    CloudStatusNotAvailable = 3,
    CloudStatusAvailable = 4,
    CloudStatusUploading = 5,
    CloudStatusDownloading = 6,
    CloudStatusDataUploaded = 7,
    CloudStatusDataDownloaded = 8,
    CloudStatusSyncStarted = 9,
    CloudStatusLocalDataUpdated = 10,
    CloudStatusCloudDataUpdated = 11,
    CloudStatusDataSynchronized = 12,
};

// Reports of a cloud worker to the main window, always queued: a status (the event's integer) and
// a list of record changes (the event's client data).
inline const wxEventTypeTag<wxCommandEvent> EVT_CLOUD_STATUS_CHANGED(wxNewEventType());
inline const wxEventTypeTag<wxCommandEvent> EVT_CLOUD_DATA_UPDATED(wxNewEventType());

class CloudBase : public wxObject {
public:
    ~CloudBase() override = default;

    virtual void Start() {}
    // Ends the worker's loop; the owner calls it before deleting the worker.
    virtual void Stop() {}
    // Asks for a synchronisation soon; never called on the main thread.
    virtual void RequestSynchronization() {}
    virtual bool IsCloudAvailable() { return false; }

    virtual void SendCloudStatus(CloudStatusEnum status)
    {
        if (eventTarget == nullptr)
            return;
        auto* event = new wxCommandEvent(EVT_CLOUD_STATUS_CHANGED);
        event->SetInt(status);
        eventTarget->QueueEvent(event);
    }

    wxEvtHandler* eventTarget = nullptr;
};

#endif

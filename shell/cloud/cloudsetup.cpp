// The main window's setup and release of the cloud worker and of the cloud copy of the database (the
// status view and the worker's reports are in shell/cloud/cloudview.cpp).
#include <memory>

#include "core/records/configuration.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "shell/cloud/cloudbase.h"
#include "shell/mainframe.h"

void MainFrame::CloudConfigure()
{
    CloudRelease();
    CloudDatabaseRelease();
    if (Global::SynchronizationLock->Lock() != wxMUTEX_NO_ERROR)
        return;
    Database* database = Global::DatabaseInstance;
    std::unique_ptr<Configuration> configuration;
    if (database != nullptr && database->IsSignedIn())
        configuration.reset(database->GetConfiguration());
    if (configuration) {
        const wxString& name = configuration->cloudServiceName;
        if (name != Global::CloudServiceName_Disabled && name != Global::CloudServiceName_Apple &&
            name != Global::CloudServiceName_Dropbox)
            database->UpdateConfiguration(Global::CloudServiceName_Default, configuration->cloudUserId,
                                          configuration->cloudPassword);
    }
    configuration.reset();
    Global::SynchronizationLock->Unlock();
}

void MainFrame::CloudRelease()
{
    if (Global::SynchronizationLock->Lock() != wxMUTEX_NO_ERROR)
        return;
    CloudBase* worker = Global::CloudInstance;
    if (worker != nullptr) {
        worker->Stop();
        worker->SetEventTarget(nullptr);
        CloudShellServices::ExchangeInstance(nullptr);
        // A step still running keeps its worker alive until its thread ends.
        CloudBase::Delete(worker);
    }
    Global::SynchronizationLock->Unlock();
}

void MainFrame::CloudDatabaseRelease()
{
    if (Global::SynchronizationLock->Lock() != wxMUTEX_NO_ERROR)
        return;
    delete Global::CloudDatabaseInstance;
    Global::CloudDatabaseInstance = nullptr;
    Global::CloudDatabaseName.clear();
    Global::SynchronizationLock->Unlock();
}

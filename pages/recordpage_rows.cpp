// The record list and its rows: filling them from the open database and emptying them again, the
// HideDataRow, a row's texts and pictures, selecting a row and showing its record (reloaded by position
// and shredded again), and hiding it.
#include "pages/recordpage.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <wx/app.h>
#include <wx/utils.h>

#include "controls/tableview.h"
#include "core/crypto/bytearray.h"
#include "core/app/global.h"
#include "core/app/wipelater.h"
#include "core/store/cascadepool.h"
#include "controls/progresswindow.h"
#include "web/web.h"

const wxString RecordPage::HideDataTitle = wxT("<Hide Data>");
const wxString RecordPage::HideDataSubtitle = wxT("Clear fields and shred memory");
const wxString RecordPage::SignedOutNotice = wxT("Signed out");

namespace {

// The main thread's time a slice of a refill may take: well within what a window may keep the user
// waiting, so its other events come between.
const long long RefillSliceNanos = 8000000;

long long RefillThreadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Runs step on the main thread each time its event loop has nothing else to do, for as long as step
// asks for more (Slice::More); Slice::Wait leaves it until the loop is woken (wxWakeUpIdle). Between two
// steps the loop handles whatever came meanwhile and goes idle again.
class RefillIdleSlices {
public:
    enum Slice { Wait, More, Done };
    explicit RefillIdleSlices(std::function<Slice()> step) : step(std::move(step))
    {
        wxTheApp->Bind(wxEVT_IDLE, &RefillIdleSlices::OnIdle, this);
    }
    ~RefillIdleSlices() { wxTheApp->Unbind(wxEVT_IDLE, &RefillIdleSlices::OnIdle, this); }
    RefillIdleSlices(const RefillIdleSlices&) = delete;
    RefillIdleSlices& operator=(const RefillIdleSlices&) = delete;
    void Stop() { done = true; }

private:
    void OnIdle(wxIdleEvent& event)
    {
        event.Skip();
        if (done)
            return;
        const Slice slice = step();
        done = slice == Done;
        if (slice == More)
            event.RequestMore();
    }

    std::function<Slice()> step;
    bool done = false;
};

// Many rows are made and sorted on every core: 100,000 take a fifth of a second each way on one.
// Below this many a row, one thread does it.
const size_t RefillRowsAThread = 4096;

int RefillRowThreads(size_t rows)
{
    const size_t most = static_cast<size_t>(std::max(1, WorkerThreadCount(0)));
    return static_cast<int>(std::max<size_t>(1, std::min(most, rows / RefillRowsAThread)));
}

// Runs body(i) for i in [0, count) on threads threads; what a body throws (out of memory) is thrown
// again here once every thread has ended.
void RefillOnThreads(int threads, size_t count, const std::function<void(size_t)>& body)
{
    std::atomic<size_t> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    RunOnThreads(threads, [&] {
        try {
            for (size_t i = next++; i < count; i = next++)
                body(i);
        } catch (...) {
            next = count;
            std::lock_guard<std::mutex> guard(failing);
            if (!failure)
                failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

// Sorts the rows as ItemDescriptor::SortByGroup does: its order is total (rows tie only on the same
// slot), so sorting parts on threads and merging them gives the very same order.
void RefillSortByGroup(ItemDescriptorList& rows)
{
    auto less = [](const ItemDescriptor* a, const ItemDescriptor* b) {
        return ItemDescriptor::CompareGroups(&a, &b) < 0;
    };
    const int threads = RefillRowThreads(rows.size());
    if (threads <= 1) {
        ItemDescriptor::SortByGroup(&rows);
        return;
    }
    const size_t parts = static_cast<size_t>(threads);
    std::vector<size_t> bounds(parts + 1);
    for (size_t k = 0; k <= parts; ++k)
        bounds[k] = rows.size() * k / parts;
    RefillOnThreads(threads, parts, [&](size_t k) {
        std::sort(rows.begin() + static_cast<long>(bounds[k]), rows.begin() + static_cast<long>(bounds[k + 1]), less);
    });
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t merges = (parts + 2 * width - 1) / (2 * width);
        RefillOnThreads(threads, merges, [&](size_t m) {
            const size_t first = m * 2 * width, middle = first + width, last = std::min(parts, first + 2 * width);
            if (middle < last)
                std::inplace_merge(rows.begin() + static_cast<long>(bounds[first]),
                                   rows.begin() + static_cast<long>(bounds[middle]),
                                   rows.begin() + static_cast<long>(bounds[last]), less);
        });
    }
}

}  // namespace

void RecordPage::Refill()
{
    refilling = true;
    LoadData();
    refilling = false;
}

template <class T>
void RecordPageOf<T>::DeleteRecords()
{
    currentRecord = nullptr;
    if (recordList == nullptr)
        return;
    for (auto node = recordList->GetFirst(); node != nullptr; node = node->GetNext())
        delete node->GetData();  // the record's destructor shreds it
    recordList->Clear();
}

template <class T>
int RecordPageOf<T>::PositionOf(T* record) const
{
    if (record == nullptr || recordList == nullptr)
        return -1;
    return recordList->IndexOf(record);
}

template <class T>
wxBitmap RecordPageOf<T>::LoadRowIcon(const wxString& source)
{
    return Web::LoadSmallIcon(source);
}

template <class T>
wxBitmap RecordPageOf<T>::LoadLargeIcon(const wxString& source)
{
    return Web::LoadLargeIcon(source);
}

template <class T>
void RecordPageOf<T>::SetRowPictures(ItemDescriptor* row, T*, bool)
{
    row->icon = rowIcon;
    row->image = rowIcon;
}

template <class T>
void RecordPageOf<T>::UpdateItemDescriptor(ItemDescriptor* row, T* record)
{
    if (row == nullptr)
        return;
    row->title.clear();
    row->subtitle.clear();
    row->subtitlePrefix.clear();
    row->subtitleSuffix.clear();
    row->group.clear();
    row->object = record;
    if (record == nullptr) {
        row->title = HideDataTitle;
        row->subtitle = HideDataSubtitle;
        return;
    }
    if (record->unreadable) {
        row->title = UnreadableTitle;
        row->subtitle = UnreadableSubtitle;
        // Where title and reason are joined into one line (the notification-area menu, the launcher),
        // they read as two sentences.
        row->subtitlePrefix = wxT(". ");
        return;
    }
    DescribeRecord(row, record);
}

template <class T>
ItemDescriptor* RecordPageOf<T>::NewRow(T* record, int id)
{
    auto* row = new ItemDescriptor();
    UpdateItemDescriptor(row, record);
    row->id = id;
    row->imageWidth = facts.imageWidth;
    SetRowPictures(row, record, true);
    return row;
}

template <class T>
void RecordPageOf<T>::LoadData()
{
    Database* database = Global::DatabaseInstance;
    if (database == nullptr)
        return;
    UnloadData();

    // The records and their rows, made and sorted by group: on a worker when refilling. Only the
    // texts are made there; pictures, the page's own bookkeeping of each record and the table are the
    // main thread's.
    List* list = nullptr;
    ItemDescriptorList made;
    auto prepare = [&] {
        list = RecordKind<T>::GetList(*database);
        std::vector<T*> records;
        records.reserve(list->GetCount());
        for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
            records.push_back(node->GetData());
        // Slot i's row at i, made a run of records at a time on every core.
        made.assign(records.size(), nullptr);
        const size_t run = 512;
        try {
            RefillOnThreads(RefillRowThreads(records.size()), (records.size() + run - 1) / run, [&](size_t r) {
                for (size_t i = r * run; i < std::min(records.size(), (r + 1) * run); ++i) {
                    if (records[i] == nullptr)
                        continue;
                    auto* row = new ItemDescriptor();
                    UpdateItemDescriptor(row, records[i]);
                    row->id = static_cast<int>(i);
                    row->imageWidth = facts.imageWidth;
                    made[i] = row;
                }
            });
        } catch (...) {
            // Out of memory: the rows made so far name their records; wiped before they go.
            for (ItemDescriptor* row : made) {
                if (row == nullptr)
                    continue;
                for (wxString* text : {&row->title, &row->subtitle, &row->subtitlePrefix, &row->subtitleSuffix, &row->group})
                    CryptoHelper::ShredString(*text);
                delete row;
            }
            made.clear();
            throw;
        }
        made.erase(std::remove(made.begin(), made.end(), nullptr), made.end());
        // The HideDataRow, which has no record, stays in front of them.
        RefillSortByGroup(made);
    };

    // Many rows share a site: each icon is loaded once. The keys are the records' fields (an account's
    // name): wiped before the map goes.
    std::map<wxString, wxBitmap> icons;
    // Takes the made rows from next on into the list, until to or until the slice's time is used up;
    // each record is shredded once its row is in. Returns how far it came.
    auto take = [&](size_t next, size_t to, long long budget) {
        const long long until = budget > 0 ? RefillThreadCpuNanos() + budget : 0;
        for (; next < to; ++next) {
            if (until > 0 && next % 4 == 0 && next > 0 && RefillThreadCpuNanos() >= until)
                break;
            ItemDescriptor* row = made[next];
            T* record = static_cast<T*>(row->object);
            RecordLoaded(record);
            const wxString& source = RecordKind<T>::IconSource(*record);
            auto icon = icons.find(source);
            if (icon == icons.end())
                icon = icons.emplace(source, LoadRowIcon(source)).first;
            rowIcon = icon->second;
            SetRowPictures(row, record, true);
            AddRow(row, false);
            record->ShredData();
        }
        return next;
    };
    // The table's cells of rows [next, rows), the same way.
    auto show = [&](size_t next, long long budget) {
        const long long until = RefillThreadCpuNanos() + budget;
        const size_t count = rows->size();
        do {
            const size_t to = std::min(count, next + 32);
            UpdateTableViewRows(next, to);
            next = to;
        } while (next < count && RefillThreadCpuNanos() < until);
        return next;
    };

    if (!refilling) {
        prepare();
        delete recordList;
        recordList = list;
        take(0, made.size(), 0);
        UpdateTableView();
    } else {
        // The worker makes the rows; then the main thread takes them in slices, one each time its
        // event loop has gone idle, so it handles whatever comes between any two of them, while the
        // worker waits and tells the progress.
        std::mutex mutex;
        std::condition_variable ended;
        std::atomic<bool> prepared{false}, complete{false};
        std::atomic<size_t> taken{0};
        size_t shown = 0;
        RefillIdleSlices slices([&] {
            if (!prepared.load())
                return RefillIdleSlices::Wait;
            if (recordList != list) {
                delete recordList;
                recordList = list;
            }
            if (taken.load() < made.size())
                taken.store(take(taken.load(), made.size(), RefillSliceNanos));
            else
                shown = show(shown, RefillSliceNanos);
            if (taken.load() < made.size() || shown < rows->size())
                return RefillIdleSlices::More;
            std::lock_guard<std::mutex> lock(mutex);
            complete.store(true);
            ended.notify_all();
            return RefillIdleSlices::Done;
        });
        // Until the records are decrypted there is nothing to count: the first step says so rather
        // than "0 of 0".
        ProgressWindow::Run(this, Global::AppTitle,
                            {{wxT("Reading the records..."), false}, {wxT("Listing the records: %s of %s"), false}},
                            [&](ProgressWindow::Progress& progress) {
                                prepare();
                                progress.Enter(1, made.size());
                                prepared.store(true);
                                wxWakeUpIdle();
                                std::unique_lock<std::mutex> lock(mutex);
                                while (!ended.wait_for(lock, std::chrono::milliseconds(40),
                                                       [&] { return complete.load(); }))
                                    progress.Tell(taken.load(), made.size());
                            });
        slices.Stop();
        // A worker that could not make the rows (out of memory) leaves them to the main thread.
        if (list == nullptr)
            prepare();
        if (recordList != list) {
            delete recordList;
            recordList = list;
        }
        if (!complete.load()) {
            take(taken.load(), made.size(), 0);
            UpdateTableView();
        }
    }
    for (const auto& icon : icons)
        CryptoHelper::ShredString(const_cast<wxString&>(icon.first));
    icons.clear();
    HideData();
    if (addButton != nullptr)
        addButton->SetFocus();
}

template <class T>
void RecordPageOf<T>::UnloadData()
{
    // The records go: a download of their pictures ends here.
    StopImageDownload();
    ++recordListVersion;
    currentRecord = nullptr;
    selectedRow = nullptr;
    rowIcon = LoadRowIcon(wxEmptyString);
    // The records and their rows leave the page at once, and the table shows none of them from here
    // on. A row's texts name its record (a provider, a sign-in id), and so does the record: both are
    // wiped before they are freed, so nothing of them stays in memory once the page was emptied at
    // sign-out, but on the wiping thread, which a sign-out of 100,000 records keeps busy for a tenth
    // of a second while the window answers. Their pictures are the toolkit's and go here.
    std::unique_ptr<List> records(recordList);
    recordList = new List();
    std::vector<ItemDescriptor*> gone;
    if (rows != nullptr) {
        gone.swap(*rows);
        for (ItemDescriptor* row : gone) {
            if (row == nullptr)
                continue;
            row->icon = wxNullBitmap;
            row->image = wxNullBitmap;
        }
    }
    ClearRows();
    // A row with its record holds a few hundred bytes of text.
    const size_t bytes = gone.size() * 512;
    WipeLater::HandOrRun(bytes, [records = std::shared_ptr<List>(std::move(records)), gone = std::move(gone)] {
        for (ItemDescriptor* row : gone) {
            if (row == nullptr)
                continue;
            for (wxString* text : {&row->title, &row->subtitle, &row->subtitlePrefix, &row->subtitleSuffix, &row->group})
                CryptoHelper::ShredString(*text);
            delete row;
        }
        for (auto node = records->GetFirst(); node != nullptr; node = node->GetNext())
            delete node->GetData();  // the record's destructor shreds it
        records->Clear();
    });
    AddRow(NewRow(nullptr, 0), false);
    UpdateTableView();
    SelectRow(nullptr);
}

template <class T>
void RecordPageOf<T>::HideData()
{
    controlEventsEnabled = false;
    selectionEnabled = false;
    DropWorkingValues();
    if (currentRecord != nullptr) {
        currentRecord->ShredData();
        currentRecord = nullptr;
        selectedRow = nullptr;
    }
    LoadControls();
    SetEditMode(EditModeView);
    selectionEnabled = true;
    if (Global::IsSignedIn()) {
        if (tableView != nullptr && !tableView->IsEnabled())
            tableView->Enable(true);
        if (recordList->IsEmpty() && addButton != nullptr)
            addButton->SetFocus();
    }
}

template <class T>
void RecordPageOf<T>::LoadControls()
{
    if (currentRecord == nullptr) {
        SelectRow(nullptr);
        ShowHeader(wxEmptyString, wxEmptyString);
        rowIcon = LoadRowIcon(wxEmptyString);
        FillForm(nullptr);
        return;
    }
    const int position = PositionOf(currentRecord);
    if (position >= 0 && Global::DatabaseInstance != nullptr)
        RecordKind<T>::Load(*Global::DatabaseInstance, position, currentRecord);
    if (currentRecord->unreadable) {
        // The stand-in's empty fields are not the record: the form stays empty and says why.
        ShowHeader(UnreadableTitle, UnreadableSubtitle);
        rowIcon = LoadRowIcon(wxEmptyString);
        FillForm(nullptr);
        return;
    }
    if (selectedRow != nullptr) {
        ShowHeader(selectedRow->title, selectedRow->subtitle);
        rowIcon = selectedRow->icon;
    }
    FillForm(currentRecord);
    currentRecord->ShredData();
}

template <class T>
void RecordPageOf<T>::LoadObject(T* record)
{
    if (Global::DatabaseInstance == nullptr || record == nullptr)
        return;
    const int position = PositionOf(record);
    if (position >= 0)
        RecordKind<T>::Load(*Global::DatabaseInstance, position, record);
}

template <class T>
void RecordPageOf<T>::OnRecordSelectorChanged(wxCommandEvent&)
{
    if (!selectionEnabled || !Global::IsSignedIn())
        return;
    if (!Global::CloudSynchronization_TryLock()) {
        // The lock operation has told the user; the highlight goes back to the record still shown.
        SelectRow(GetRowForObject(currentRecord));
        return;
    }
    currentRecord = selectedRow != nullptr ? static_cast<T*>(selectedRow->object) : nullptr;
    LoadControls();
    SetEditMode(EditModeView);
    Global::CloudSynchronization_Unlock();
}

// The members defined here, for each record kind (recordpage.cpp instantiates the class).
#define RECORDPAGE_ROWS(T) \
    template void RecordPageOf<T>::DeleteRecords(); \
    template int RecordPageOf<T>::PositionOf(T*) const; \
    template wxBitmap RecordPageOf<T>::LoadRowIcon(const wxString&); \
    template wxBitmap RecordPageOf<T>::LoadLargeIcon(const wxString&); \
    template void RecordPageOf<T>::SetRowPictures(ItemDescriptor*, T*, bool); \
    template void RecordPageOf<T>::UpdateItemDescriptor(ItemDescriptor*, T*); \
    template ItemDescriptor* RecordPageOf<T>::NewRow(T*, int); \
    template void RecordPageOf<T>::LoadData(); \
    template void RecordPageOf<T>::UnloadData(); \
    template void RecordPageOf<T>::HideData(); \
    template void RecordPageOf<T>::LoadControls(); \
    template void RecordPageOf<T>::LoadObject(T*); \
    template void RecordPageOf<T>::OnRecordSelectorChanged(wxCommandEvent&);
RECORDPAGE_ROWS(Account)
RECORDPAGE_ROWS(Contact)
RECORDPAGE_ROWS(Financial)
RECORDPAGE_ROWS(Product)
#undef RECORDPAGE_ROWS

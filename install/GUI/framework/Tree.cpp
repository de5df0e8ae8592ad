/*
 * Keeps a wxTreeCtrl of checkable items, each carrying a TreeData that holds its name, a stored
 * dotted path, its level, attribute bits, a hold count, copies of hidden children and the names of
 * the items it depends on. Items are found by dotted paths, where '#' stands for a child's index,
 * or by name. A check moves down to children unless they are child-independent, and up through
 * UpdateParentState, which counts child states and caches the counts per parent in m_childStates.
 * Checking or unchecking an item holds or releases the items named as its dependencies. When
 * namesakes are linked, items whose names differ only in case are indexed together, and a change
 * to one is queued and copied to the others by SettleNamesakes. Clicks on the state icon and the
 * space key toggle items, and the arrow keys move among the items that are shown.
 */
#include "Tree.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/imaglist.h>

#include "ControlData.h"
#include "ControlRegistry.h"
#include "DebugLog.h"
#include "GuiEvents.h"
#include "Tokenizer.h"

wxIMPLEMENT_CLASS(Tree, wxTreeCtrl);

namespace {

const long kHideRoot = wxTR_HIDE_ROOT;

// Gives the pieces of the path between its dots, as the Tokenizer returns them; "a.b.c" gives
// {"a", "b", "c"}.
std::vector<CStdString> SplitPath(const CStdString& path) {
    std::vector<CStdString> parts;
    Tokenizer(path.c_str(), '.').GetAllTokens(parts);
    return parts;
}

// "a.b.c" gives "c"; a path with no dot is returned whole.
CStdString AfterLastDot(const CStdString& path) {
    const size_t dot = path.rfind('.');
    return dot == CStdString::npos ? path : CStdString(path.substr(dot + 1));
}

// The two text colours, looked up once: every added item sets one.
const wxColour& Black() {
    static const wxColour* colour = new wxColour(wxTheColourDatabase->Find("BLACK"));
    return *colour;
}
const wxColour& Grey() {
    static const wxColour* colour = new wxColour(wxTheColourDatabase->Find("GREY"));
    return *colour;
}

// One sunken 16 x 16 box; red around it is transparent.
wxBitmap StateImage(int index) {
    // Index 0 and 1 draw an empty white box, 2 adds a tick, 3 adds a tick on a grey inside and 4
    // adds a grid of grey dots.
    const int n = Tree::kStateImageSize;
    wxImage image(n, n);
    // Splits 0xRRGGBB into its channels; 0x808080 gives 128, 128, 128.
    const auto put = [&image](int x, int y, unsigned long rgb) {
        image.SetRGB(x, y, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) put(x, y, 0xFF0000);
    // The darker top and left edges and the lighter bottom and right edges make the sunken look;
    // the pixels outside 1..13 stay red and become transparent.
    const int lo = 1, hi = 13;  // the box spans 1..13
    const unsigned long inside = index == 3 ? 0xC0C0C0 : 0xFFFFFF;
    for (int y = lo; y <= hi; ++y)
        for (int x = lo; x <= hi; ++x) put(x, y, inside);
    for (int i = lo; i <= hi; ++i) {
        put(i, lo, 0x808080), put(lo, i, 0x808080);          // outer top and left
        put(i, hi, 0xD4D0C8), put(hi, i, 0xD4D0C8);          // bottom and right
    }
    // A second, darker shadow line along row 2 and column 2, from 2 to 12.
    for (int i = lo + 1; i <= hi - 1; ++i) put(i, lo + 1, 0x404040), put(lo + 1, i, 0x404040);
    if (index == 2 || index == 3) {
        // A tick: down from (4,7) to (6,9), then up to (11,4), three pixels thick.
        for (int t = 0; t < 3; ++t) {
            // t moves both legs down one row at a time, so t = 0, 1 and 2 draw three stacked
            // copies of the tick.
            for (int i = 0; i <= 2; ++i) put(4 + i, 6 + i + t, 0x000000);
            for (int i = 0; i <= 5; ++i) put(6 + i, 8 - i + t, 0x000000);
        }
    }
    // Dots at x and y of 4, 6, 8 and 10, which gives 16 grey points.
    if (index == 4)
        for (int gy = 0; gy < 4; ++gy)
            for (int gx = 0; gx < 4; ++gx) put(4 + 2 * gx, 4 + 2 * gy, 0x808080);
    // Red becomes the mask, so row and column 0 and columns and rows 14 and 15 show the
    // background.
    image.SetMaskColour(255, 0, 0);
    return wxBitmap(image);
}

}  // namespace

// Leaves the name index so that it keeps no pointer to this data once it is freed, for example
// when the toolkit deletes an item.
TreeData::~TreeData() {
    if (m_indexedBy) m_indexedBy->ForgetName(this);
}

// Copies the content and deep-copies the hidden children; the index links are left as they are, so
// a copy that is not yet indexed stays out of the index.
void TreeData::CopyFrom(const TreeData& other) {
    storedPath = other.storedPath;
    name = other.name;
    // The copy takes no save name, so it counts as an ordinary namesake (see NoteStateChange).
    saveName.clear();
    textTemplate = other.textTemplate;
    variableText = other.variableText;
    linkText = other.linkText;
    extraText = other.extraText;
    level = other.level;
    attributes = other.attributes;
    holdCount = other.holdCount;
    enabled = other.enabled;
    hiddenChildren.clear();
    for (const auto& hidden : other.hiddenChildren) {
        auto copy = std::make_unique<TreeData>();
        copy->CopyFrom(*hidden);
        hiddenChildren.push_back(std::move(copy));
    }
    dependencyNames = other.dependencyNames;
}

// Fills the state image list with images 0 to 4 and makes the root from the control data's root
// name, or "Root" when it gives none or an empty one.
Tree::Tree(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
           TreeControlData* data)
    : wxTreeCtrl(parent, id, position, size, style, wxDefaultValidator, "treeCtrl") {
    m_rootName = data ? data->GetRootName() : CStdString();
    if (m_rootName.empty()) m_rootName = "Root";
    // Mask on, room for five images.
    wxImageList* states = new wxImageList(kStateImageSize, kStateImageSize, true, 5);
    for (int i = 0; i < 5; ++i) states->Add(StateImage(i));
    AssignStateImageList(states);

    // The root's data has the root name as both path and name; it goes in through AddRoot, which
    // does not index it.
    TreeData* rootData = new TreeData;
    rootData->storedPath = m_rootName;
    rootData->name = m_rootName;
    const wxTreeItemId root = AddRoot(m_rootName.ToWxString(), -1, -1, rootData);
    SetItemTextColour(root, Black());

    // Clicks and keys are handled here (see OnLeftUp and OnKeyUp) instead of by the toolkit's tree
    // behaviour.
    Bind(wxEVT_LEFT_DOWN, &Tree::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &Tree::OnLeftUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &Tree::OnLeave, this);
    Bind(wxEVT_RIGHT_DOWN, &Tree::OnRightClick, this);
    Bind(wxEVT_RIGHT_DCLICK, &Tree::OnRightClick, this);
    Bind(wxEVT_KEY_DOWN, &Tree::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &Tree::OnKeyUp, this);
}

// Clears the links of each indexed TreeData first, so that their destructors, run when the toolkit
// frees the items, do not call back into the name index.
Tree::~Tree() { ForgetAllNames(); }

// Returns null for an invalid item and, once a foreign data type has gone in, for any data that is
// not a TreeData.
TreeData* Tree::GetItemData(const wxTreeItemId& item) const {
    if (!item.IsOk()) return nullptr;
    wxTreeItemData* data = wxTreeCtrl::GetItemData(item);
    // While every data given so far was a TreeData (see NoteData), the cheaper static_cast is
    // enough.
    return m_allTreeData ? static_cast<TreeData*>(data) : dynamic_cast<TreeData*>(data);
}

// The flag only ever goes from true to false; a null data also clears it, because dynamic_cast of
// null gives null.
void Tree::NoteData(const wxTreeItemData* data) {
    if (!dynamic_cast<const TreeData*>(data)) m_allTreeData = false;
}

void Tree::SetItemData(const wxTreeItemId& item, wxTreeItemData* data) {
    NoteData(data);
    // A new data can change a parent's child counts, so the cached counts are dropped.
    m_childStates.clear();
    // The toolkit leaves the data it held to its owner: no longer the item's.
    if (TreeData* old = GetItemData(item); old && old != data && old->m_indexedBy) ForgetName(old);
    wxTreeCtrl::SetItemData(item, data);
    // The root is kept out of the name index; IndexName does nothing when the data is already
    // indexed, as it is when the same data is set again.
    if (TreeData* fresh = dynamic_cast<TreeData*>(data); fresh && item != GetRootItem()) IndexName(fresh, item);
}

wxTreeItemId Tree::AddRoot(const wxString& text, int image, int selectedImage, wxTreeItemData* data) {
    NoteData(data);
    return wxTreeCtrl::AddRoot(text, image, selectedImage, data);
}

// Inserting changes the parent's children, so the cached counts are dropped before the toolkit
// adds the item.
wxTreeItemId Tree::DoInsertItem(const wxTreeItemId& parent, size_t pos, const wxString& text, int image,
                                int selectedImage, wxTreeItemData* data) {
    NoteData(data);
    m_childStates.clear();
    return wxTreeCtrl::DoInsertItem(parent, pos, text, image, selectedImage, data);
}

wxTreeItemId Tree::DoInsertAfter(const wxTreeItemId& parent, const wxTreeItemId& previous, const wxString& text,
                                 int image, int selectedImage, wxTreeItemData* data) {
    NoteData(data);
    m_childStates.clear();
    return wxTreeCtrl::DoInsertAfter(parent, previous, text, image, selectedImage, data);
}

// -1 for an item without TreeData.
int Tree::GetItemLevel(const wxTreeItemId& item) const {
    const TreeData* data = GetItemData(item);
    return data ? data->level : -1;
}

// Every bit of the mask must be set; a mask of two bits needs both of them.
bool Tree::HasAttrib(const wxTreeItemId& item, int mask) const {
    const TreeData* data = GetItemData(item);
    return data && (data->attributes & mask) == mask;
}

bool Tree::IsItemDisabled(const wxTreeItemId& item) const {
    const TreeData* data = GetItemData(item);
    return data && !data->enabled;
}

// -1 for an item that is not checkable and for a hidden root, so neither is ever counted as a
// choice.
int Tree::GetCheckState(const wxTreeItemId& item) const {
    if (!HasAttrib(item, TreeData::AttribCheckable)) return -1;
    if (item == GetRootItem() && (GetWindowStyleFlag() & kHideRoot)) return -1;
    const int state = GetItemState(item);
    // A negative toolkit state, meaning no state set yet, reads as 0.
    return state < 0 ? 0 : state;
}

bool Tree::IsItemCheckedOrPartial(const wxTreeItemId& item) const {
    const int state = GetCheckState(item);
    return state == StateChecked || state == StatePartial;
}

// Sets the state, keeps the parent's cached counts in step, queues a namesake change, and then
// holds or releases the item's dependencies when the state moves into or out of checked.
void Tree::SetCheckState(const wxTreeItemId& item, int state) {
    if (!HasAttrib(item, TreeData::AttribCheckable)) return;
    NamesakesSettledOnce once(*this);
    const int old = GetCheckState(item);
    SetItemState(item, state);
    if (state == StateUnavailable) SetItemTextColour(item, Grey());
    // Only a parent whose counts are cached is adjusted: the old state is taken off and the new
    // one added, and states outside the unchecked..partial range are not counted.
    if (!m_childStates.empty()) {
        const auto counts = m_childStates.find(GetItemParent(item).GetID());
        if (counts != m_childStates.end()) {
            const auto tally = [&counts](int one, int sign) {
                if (one < StateUnchecked || one > StatePartial) return;
                counts->second.counted += sign;
                if (one == StateChecked) counts->second.checked += sign;
                if (one == StatePartial) counts->second.partly += sign;
            };
            tally(old, -1);
            tally(state, 1);
        }
    }
    NoteStateChange(item, old, state);
    // Unchecked or partial to checked holds; checked to unchecked or partial releases; a move such
    // as unchecked to partial does neither.
    const bool hold = (old == StateUnchecked || old == StatePartial) && state == StateChecked;
    const bool release = old == StateChecked && (state == StateUnchecked || state == StatePartial);
    if (!hold && !release) return;
    // A copy, so that changes to the item's list during the walk below do not affect this loop.
    const std::vector<CStdString> names = GetItemData(item)->dependencyNames;
    // entered is false when this item is already on the walk (a dependency cycle); then an outer
    // call removes it, not this one.
    const bool entered = m_dependencyPath.insert(item.GetID()).second;
    for (const CStdString& name : names) {
        wxTreeItemId found;
        // A name that matches only a hidden child returns its data but leaves found invalid, so
        // hidden items are not updated.
        if (FindItemByName(GetRootItem(), name, &found) && found.IsOk()) UpdateDependent(found, hold);
    }
    if (entered) m_dependencyPath.erase(item.GetID());
}

// A hold adds to the item's hold count, checks it and disables it; a release takes one off and
// enables the item at zero. Two holders make the count 2, and the first release leaves the item
// disabled.
void Tree::UpdateDependent(const wxTreeItemId& item, bool hold) {
    TreeData* data = GetItemData(item);
    if (!data) return;
    // m_dependencyPath holds the items of the walk under way; an item found on it again closes a
    // cycle.
    if (!m_dependencyPath.insert(item.GetID()).second) {
        // Items that depend on each other: the walk that led back ends here.
        GetDebugLog() << "Tree::UpdateDependent: the dependencies lead back to " << data->name
                      << "; that walk ends here." << std::endl;
        return;
    }
    if (hold) {
        ++data->holdCount;
        // force lets an item that is already held be checked again; CheckItem enables a disabled
        // item it forces, so the disabling has to come after it.
        CheckItem(item, true, true, false);
        EnableItem(item, false);
    } else if (--data->holdCount == 0) {
        EnableItem(item, true);
    }
    // Independent items pass neither hold nor release on to their children.
    if (ItemHasChildren(item) && !HasAttrib(item, TreeData::AttribIndependent))
        for (const wxTreeItemId& child : Children(item)) UpdateDependent(child, hold);
    m_dependencyPath.erase(item.GetID());
}

// Checks or unchecks one item; with propagate set it also checks the children (unless they are
// child-independent) and then updates the parents.
void Tree::CheckItem(const wxTreeItemId& item, bool check, bool propagate, bool force) {
    if (!HasAttrib(item, TreeData::AttribCheckable)) return;
    const bool wasDisabled = IsItemDisabled(item);
    // A disabled item changes only when forced, and an unavailable one not at all.
    if ((wasDisabled && !force) || GetCheckState(item) == StateUnavailable) return;
    NamesakesSettledOnce once(*this);
    SetCheckState(item, check ? StateChecked : StateUnchecked);
    if (wasDisabled) EnableItem(item, true);
    if (!propagate) return;
    if (ItemHasChildren(item) && !HasAttrib(item, TreeData::AttribChildIndependent)) CheckChildren(item, check);
    UpdateParentState(item);
}

void Tree::SetNamesakesLinked(bool linked) {
    if (linked == m_namesakesLinked) return;
    m_namesakesLinked = linked;
    if (!linked) {
        ForgetAllNames();
        return;
    }
    // The items there already, in tree order, without a walk as deep as the tree.
    std::vector<wxTreeItemId> todo = Children(GetRootItem());
    // A stack reversed so that pop_back yields the first child first; each item's children are
    // pushed in reverse for the same reason, which keeps tree order.
    std::reverse(todo.begin(), todo.end());
    while (!todo.empty()) {
        const wxTreeItemId item = todo.back();
        todo.pop_back();
        if (TreeData* data = GetItemData(item)) IndexName(data, item);
        std::vector<wxTreeItemId> children = Children(item);
        todo.insert(todo.end(), children.rbegin(), children.rend());
    }
}

// Groups are keyed by the lower-cased name, so "Docs" and "docs" share one group; the slot lets
// ForgetName remove an item without searching.
void Tree::IndexName(TreeData* data, const wxTreeItemId& item) {
    if (!m_namesakesLinked || data->m_indexedBy) return;
    TreeNamesakes& namesakes = m_byName[std::string(CStdString(data->name).MakeLower())];
    data->m_indexedBy = this;
    data->m_item = item;
    data->m_namesakes = &namesakes;
    data->m_slot = namesakes.items.size();
    namesakes.items.push_back(data);
    ++m_indexed;
}

// Removes the data from its group in constant time and clears its links; an empty group stays in
// the map.
void Tree::ForgetName(TreeData* data) {
    TreeNamesakes* namesakes = data->m_namesakes;
    if (namesakes) {
        // The last one takes the place of the one that goes.
        TreeData* last = namesakes->items.back();
        // [A, B, C] without A becomes [C, B] with C in slot 0; when the data is the last item, it
        // is swapped with itself before the pop.
        namesakes->items[data->m_slot] = last;
        last->m_slot = data->m_slot;
        namesakes->items.pop_back();
        // A queued change whose source has gone is dropped; SettleNamesakes skips its group.
        if (namesakes->changed == data) namesakes->changed = nullptr;
        --m_indexed;
    }
    // Clears the links even for data that was never indexed, which is harmless.
    data->m_indexedBy = nullptr;
    data->m_namesakes = nullptr;
}

// No swapping is needed because the whole map goes; the queue is cleared too, since it points into
// the map.
void Tree::ForgetAllNames() {
    for (auto& entry : m_byName)
        for (TreeData* data : entry.second.items) {
            data->m_indexedBy = nullptr;
            data->m_namesakes = nullptr;
        }
    m_byName.clear();
    // Queued groups would point into the cleared map.
    m_unsettled.clear();
    m_indexed = 0;
}

// Queues the item's group after a real choice by the user or the code, and at most once until it
// is settled.
void Tree::NoteStateChange(const wxTreeItemId& item, int old, int state) {
    if (!m_namesakesLinked || old == state) return;
    // A new item's first state, and an item made unavailable or available
    // again, say nothing about the choice.
    if (old < StateUnchecked || old > StatePartial || state < StateUnchecked || state > StatePartial) return;
    TreeData* data = GetItemData(item);
    TreeNamesakes* namesakes = data ? data->m_namesakes : nullptr;
    // A group of one has no other member to update; items with a save name neither lead nor
    // follow; the group being settled now is not queued again by its own changes.
    if (!namesakes || namesakes->items.size() < 2 || !data->saveName.empty() || namesakes == m_settlingNow) return;
    // Where several items of a group change before settling, the first one decides the state.
    if (namesakes->changed) return;
    namesakes->changed = data;
    m_unsettled.push_back(namesakes);
}

// The cached child counts are only kept for the span of one run of checks.
void Tree::EndOfChecks() {
    SettleNamesakes();
    m_childStates.clear();
}

// Gives each queued group the state of the item that changed; the checks this makes can queue
// further groups, which the same loop then settles.
void Tree::SettleNamesakes() {
    // A settling started from inside one already running returns at once; the outer loop picks up
    // what it queues.
    if (m_settling) return;
    if (!m_namesakesLinked) {
        m_unsettled.clear();
        return;
    }
    m_settling = true;
    // m_namesakesHeld stays raised while the loop runs.
    ++m_namesakesHeld;
    // Each group taken up gives its state once; one taken up again was
    // changed by another's settling. The bound only guards against a tree
    // whose namesakes lie inside each other and would undo one another.
    size_t budget = 2 * m_indexed + m_unsettled.size() + 16;
    // With 10 indexed items and 2 queued groups, the budget allows 2 * 10 + 2 + 16 = 38 groups to
    // be taken up.
    while (!m_unsettled.empty()) {
        TreeNamesakes* namesakes = m_unsettled.front();
        m_unsettled.pop_front();
        TreeData* from = namesakes->changed;
        namesakes->changed = nullptr;
        // The source was forgotten after the group was queued.
        if (!from) continue;
        // When the budget runs out, the groups still queued are dropped as they stand.
        if (budget-- == 0) {
            GetDebugLog() << "Tree::SettleNamesakes: items of one name keep changing one another; left as they are."
                          << std::endl
                          << "\t" << from->name << std::endl;
            for (TreeNamesakes* left : m_unsettled) left->changed = nullptr;
            m_unsettled.clear();
            break;
        }
        const int state = GetCheckState(from->m_item);
        // An item that has become unavailable or lost its check box gives nothing to copy.
        if (state < StateUnchecked || state > StatePartial) continue;
        // While this group is being settled, the changes made to it do not queue it again (see
        // NoteStateChange).
        m_settlingNow = namesakes;
        for (size_t i = 0; i < namesakes->items.size(); ++i) {
            const TreeData* other = namesakes->items[i];
            if (other == from || !other->saveName.empty()) continue;
            const wxTreeItemId item = other->m_item;
            const int now = GetCheckState(item);
            if (now == state || now < StateUnchecked || now > StatePartial) continue;
            // Checked and unchecked states go through CheckItem, which passes them on to children
            // and parents; an item with children takes a partial state only from its children, so
            // only enabled leaf items are set to partial directly.
            if (state != StatePartial) {
                CheckItem(item, state == StateChecked, true, false);
            } else if (!ItemHasChildren(item) && !IsItemDisabled(item)) {
                SetCheckState(item, StatePartial);
                UpdateParentState(item);
            }
        }
        m_settlingNow = nullptr;
    }
    --m_namesakesHeld;
    m_settling = false;
}

// Goes through the whole subtree; a disabled child keeps its state but its children are still
// visited, and a child-independent child stops the descent. The parents are updated by the caller.
void Tree::CheckChildren(const wxTreeItemId& item, bool check) {
    NamesakesSettledOnce once(*this);
    for (const wxTreeItemId& child : Children(item)) {
        // propagate is false here: this loop already does the children, and the caller updates the
        // parents once.
        if (!IsItemDisabled(child)) CheckItem(child, check, false, false);
        if (!HasAttrib(child, TreeData::AttribChildIndependent) && ItemHasChildren(child)) CheckChildren(child, check);
    }
}

// Recomputes each parent's state from its children, from the item up to the top level; the root is
// never changed.
void Tree::UpdateParentState(const wxTreeItemId& item) {
    NamesakesSettledOnce once(*this);
    const wxTreeItemId parent = GetItemParent(item);
    // An invalid parent or the root ends the walk.
    if (!parent.IsOk() || parent == GetRootItem()) return;
    if (!IsItemDisabled(parent)) {
        // An independent parent only becomes checked when a child becomes checked or partial; it
        // is never unchecked from below.
        if (HasAttrib(parent, TreeData::AttribIndependent)) {
            if (IsItemCheckedOrPartial(item) && GetCheckState(parent) == StateUnchecked)
                CheckItem(parent, true, false, false);
        } else {
            // The cached counts are rebuilt when the number of children differs, so a deleted or
            // added child is counted again even if the cache was not cleared.
            const size_t children = GetChildrenCount(parent, false);
            ChildStates& counts = m_childStates[parent.GetID()];
            if (counts.children != children) {
                counts = ChildStates{children, 0, 0, 0};
                for (const wxTreeItemId& child : Children(parent)) {
                    const int state = GetCheckState(child);
                    if (state < StateUnchecked || state > StatePartial) continue;
                    ++counts.counted;
                    if (state == StateChecked) ++counts.checked;
                    if (state == StatePartial) ++counts.partly;
                }
            }
            // With 3 children, 2 checked and 1 unchecked, the parent becomes partial. Children
            // with no state in range are not counted; a parent whose children are none of them
            // checkable has n = c = 0 and is checked.
            const int n = counts.counted, c = counts.checked, p = counts.partly;
            // AttribManualFullCheck keeps a parent at partial even when all its children are
            // checked.
            if (c == n) {
                if (HasAttrib(parent, TreeData::AttribManualFullCheck)) SetCheckState(parent, StatePartial);
                else CheckItem(parent, true, false, false);
            } else if (c == 0 && p == 0) {
                CheckItem(parent, false, false, false);
            } else {
                SetCheckState(parent, StatePartial);
            }
        }
    }
    // Carries on upward even past a disabled parent, since its ancestors still depend on it.
    UpdateParentState(parent);
}

// Only checkable items are greyed or enabled; the enabled flag is what IsItemDisabled reads.
void Tree::EnableItem(const wxTreeItemId& item, bool enable) {
    TreeData* data = GetItemData(item);
    if (!data || !(data->attributes & TreeData::AttribCheckable)) return;
    SetItemTextColour(item, enable ? Black() : Grey());
    data->enabled = enable;
}

// Adds an item under the parent that the path names; the last piece becomes the name. For "opt.#"
// under an "opt" with 3 children, the stored path becomes "opt.3" and the name "3". Returns an
// invalid item when the parent is not found.
wxTreeItemId Tree::AddItem(const CStdString& path, const CStdString& text, const CStdString& linkText, bool checkable,
                           bool independent, bool childIndependent) {
    wxTreeItemId parent;
    CStdString stored = path;
    const std::vector<CStdString> parts = SplitPath(path);
    // One piece: a top-level item under the root.
    if (parts.size() == 1) {
        parent = GetRootItem();
    } else {
        // Insert mode finds the parent of the last piece and writes the full path, with its '#'
        // replaced, back into stored.
        parent = FindItem(stored, parts, true);
        if (!parent.IsOk()) return wxTreeItemId();
    }
    return AppendCheckItem(parent, stored, AfterLastDot(stored), text, linkText, checkable, independent,
                           childIndependent);
}

// The stored path is built from the parent's names; under the root it is the name alone.
wxTreeItemId Tree::AddChildItem(const wxTreeItemId& parent, const CStdString& name, const CStdString& text,
                                const CStdString& linkText, bool checkable, bool independent,
                                bool childIndependent) {
    if (!parent.IsOk()) return wxTreeItemId();
    // The root's own path does not enter the stored path.
    const CStdString above = parent == GetRootItem() ? CStdString() : GetItemPath(parent);
    return AppendCheckItem(parent, above.empty() ? name : above + "." + name, name, text, linkText, checkable,
                           independent, childIndependent);
}

// Makes the TreeData, appends the item, indexes its name and gives a checkable item its first,
// unchecked state.
wxTreeItemId Tree::AppendCheckItem(const wxTreeItemId& parent, const CStdString& storedPath, const CStdString& name,
                                   const CStdString& text, const CStdString& linkText, bool checkable,
                                   bool independent, bool childIndependent) {
    TreeData* data = new TreeData;
    data->storedPath = storedPath;
    data->name = name;
    CStdString shown = text;
    // "Size: %s" is shown as "Size: " until SetItemText fills it, for example as "Size: 5 MB".
    if (text.Find("%s") >= 0) {
        data->textTemplate = text;
        shown.Replace("%s", "");
    }
    const TreeData* parentData = GetItemData(parent);
    // A parent without TreeData gives level 0.
    data->level = parentData ? parentData->level + 1 : 0;
    data->linkText = linkText;
    const wxTreeItemId item = AppendItem(parent, shown.ToWxString(), -1, -1, data);
    if (!item.IsOk()) return item;
    // Indexed before the first state is set.
    IndexName(data, item);
    int bits = 0;
    if (checkable) bits |= TreeData::AttribCheckable;
    if (independent) bits |= TreeData::AttribIndependent;
    if (childIndependent) bits |= TreeData::AttribChildIndependent;
    // The attributes come before SetCheckState, which does nothing for an item that is not
    // checkable.
    data->SetAttrib(bits, false);
    SetCheckState(item, StateUnchecked);
    // After the state: the toolkit measures an item with its own colour more
    // slowly when the state image is set.
    SetItemTextColour(item, Black());
    return item;
}

// Only the name is stored; it is looked up each time the item is checked or unchecked, so the item
// it names may be added later.
void Tree::AddItemDependency(const wxTreeItemId& item, const CStdString& name) {
    if (TreeData* data = GetItemData(item)) data->dependencyNames.push_back(name);
}

// A snapshot of the children, so callers may delete or move the items they visit while they loop.
std::vector<wxTreeItemId> Tree::Children(const wxTreeItemId& item) const {
    std::vector<wxTreeItemId> children;
    if (!item.IsOk()) return children;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(item, cookie); c.IsOk(); c = GetNextChild(item, cookie)) children.push_back(c);
    return children;
}

// Searches depth-first below start, without matching start itself, comparing either each item's
// computed path or its stored path, case-insensitively.
wxTreeItemId Tree::SearchSubtree(const wxTreeItemId& start, const CStdString& wanted, SearchMode mode) const {
    // This fast path needs every item's data to be a TreeData, because SearchPathBelow reads each
    // child's name unchecked.
    if (mode == ByComputedPath && m_allTreeData) {
        // Every path below start begins with start's own path and a "."
        // (unless that path is empty); the comparison is the same as
        // EqualsNoCase's, which ends the wanted text at its first NUL.
        const CStdString path = GetItemPath(start);
        // An empty path, such as the root's, means the whole wanted text is still to be matched.
        if (path.empty()) return SearchPathBelow(start, wanted, 0);
        const size_t length = std::strlen(wanted.c_str());
        // For start "a.b" and wanted "a.b.c.d": the length 7 is greater than 3, wanted[3] is '.',
        // and the first 3 characters match, so the search goes on below from offset 4.
        if (length <= path.size() || wanted[path.size()] != '.' ||
            ssicoll(path.data(), static_cast<int>(path.size()), wanted.data(), static_cast<int>(path.size())) != 0)
            return wxTreeItemId();
        return SearchPathBelow(start, wanted, path.size() + 1);
    }
    // The slow path builds each child's path from its ancestors.
    for (const wxTreeItemId& child : Children(start)) {
        bool match = false;
        if (mode == ByComputedPath) {
            match = GetItemPath(child).EqualsNoCase(wanted.c_str());
        } else if (const TreeData* data = GetItemData(child)) {
            match = data->storedPath.EqualsNoCase(wanted.c_str());
        }
        if (match) return child;
        const wxTreeItemId below = SearchSubtree(child, wanted, mode);
        if (below.IsOk()) return below;
    }
    return wxTreeItemId();
}

// matched is the number of characters of wanted already matched by ancestors; each child's name
// must match the next piece.
wxTreeItemId Tree::SearchPathBelow(const wxTreeItemId& item, const CStdString& wanted, size_t matched) const {
    const size_t length = std::strlen(wanted.c_str());
    const char* rest = wanted.data() + matched;
    // The length stops at the first NUL, as in SearchSubtree.
    const int restLength = static_cast<int>(length - matched);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
        const CStdString& name = GetItemData(child)->name;
        const int nameLength = static_cast<int>(name.size());
        // A child with an empty name adds nothing to the paths at the top, so the whole wanted
        // text is matched again below it.
        if (matched == 0 && nameLength == 0) {
            // An empty path: the paths below it start afresh.
            if (restLength == 0) return child;
            const wxTreeItemId below = SearchPathBelow(child, wanted, 0);
            if (below.IsOk()) return below;
            continue;
        }
        // For wanted "a.b", a child "ab" fails here, because "ab" compares unequal to "a.".
        if (nameLength > restLength || ssicoll(name.data(), nameLength, rest, nameLength) != 0) continue;
        // The name takes up the rest of the wanted text: that child is the item.
        if (nameLength == restLength) return child;
        // The name must end at a dot to go deeper; "ab.c" does not continue below a child "a".
        if (rest[nameLength] != '.') continue;
        const wxTreeItemId below = SearchPathBelow(child, wanted, matched + nameLength + 1);
        if (below.IsOk()) return below;
    }
    return wxTreeItemId();
}

// An empty path gives the root; otherwise path is rewritten as in the overload below.
wxTreeItemId Tree::FindItem(CStdString& path, bool insertMode) {
    if (path.empty()) return GetRootItem();
    return FindItem(path, SplitPath(path), insertMode);
}

// Walks the pieces from the root and rewrites path with each '#' replaced by a child index; if the
// walk does not reach the expected depth, it searches the stored paths instead.
wxTreeItemId Tree::FindItem(CStdString& path, const std::vector<CStdString>& parts, bool insertMode) {
    if (path.empty()) return GetRootItem();
    if (parts.empty()) return wxTreeItemId();
    wxTreeItemId current = GetRootItem();
    size_t found = 0;
    // path is rebuilt piece by piece, so each search uses the prefix found so far.
    path = parts[0];
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) path += "." + parts[i];
        // Only the newest piece can still hold a '#', since earlier ones were replaced already.
        if (path.Find("#") >= 0) {
            const int children = static_cast<int>(GetChildrenCount(current, false));
            // In insert mode the last '#' becomes the count, the index of the child about to be
            // added; otherwise it becomes count - 1, the last child. For a parent with 3 children
            // that is 3 or 2.
            const int number = insertMode && i + 1 == parts.size() ? children : children - 1;
            path.Replace("#", std::to_string(number).c_str());
        }
        // Searches the whole subtree below current for the full prefix.
        const wxTreeItemId item = SearchSubtree(current, path, ByComputedPath);
        if (!item.IsOk()) break;
        current = item;
        ++found;
    }
    // A lookup finds the item once every piece is matched.
    if (!insertMode && found == parts.size()) return current;
    // In insert mode, the parent is returned once all pieces but the last are matched; a path that
    // already exists in full goes on to the stored-path search.
    if (insertMode && found + 1 == parts.size()) return current;
    // The fallback compares the rewritten path with each item's stored path, over the whole tree.
    return SearchSubtree(GetRootItem(), path, ByStoredPath);
}

// Searches depth-first from start, start first, comparing names case-insensitively. A match among
// a visited item's hidden children returns that copy's data with item left invalid.
TreeData* Tree::FindItemByName(const wxTreeItemId& start, const CStdString& name, wxTreeItemId* item) {
    // Reset at every level, so a failed branch leaves no stale item behind.
    if (item) *item = wxTreeItemId();
    TreeData* data = GetItemData(start);
    if (!data) return nullptr;
    if (data->name.CollateNoCase(name.c_str()) == 0) {
        if (item) *item = start;
        return data;
    }
    for (const auto& hidden : data->hiddenChildren)
        if (hidden->name.CollateNoCase(name.c_str()) == 0) return hidden.get();
    // The first match in tree order wins.
    for (const wxTreeItemId& child : Children(start))
        if (TreeData* found = FindItemByName(child, name, item)) return found;
    return nullptr;
}

// Joins the names from the top level down and leaves out the root; for root > "a" > "b" it gives
// "a.b". An ancestor without TreeData gives an empty prefix.
CStdString Tree::GetItemPath(const wxTreeItemId& item) const {
    const TreeData* data = GetItemData(item);
    if (!data || item == GetRootItem()) return CStdString();
    CStdString path = GetItemPath(GetItemParent(item));
    // No dot is added after an empty prefix.
    if (!path.empty()) path += ".";
    return path + data->name;
}

// An item without TreeData keeps its text; an item with a template shows the template filled with
// the text and keeps the text as its variable part.
void Tree::SetItemText(const wxTreeItemId& item, const wxString& text) {
    TreeData* data = GetItemData(item);
    if (!data) return;
    if (data->textTemplate.empty()) {
        wxTreeCtrl::SetItemText(item, text);
        return;
    }
    // The text given is the variable part only, and it replaces each "%s" of the template.
    const CStdString value = CStdString::FromWxString(text);
    CStdString shown = data->textTemplate;
    shown.Replace("%s", value.c_str());
    data->variableText = value;
    wxTreeCtrl::SetItemText(item, shown.ToWxString());
}

// Removes the item from the tree and keeps a copy of its data, marked hidden, among its parent's
// hidden children.
void Tree::HideItem(const wxTreeItemId& item, bool manualFullCheck) {
    TreeData* data = GetItemData(item);
    TreeData* parentData = GetItemData(GetItemParent(item));
    // An item whose parent has no TreeData cannot be hidden.
    if (!data || !parentData) return;
    // A child that cannot be hidden goes with the item.
    for (const wxTreeItemId& child : Children(item)) HideItem(child, manualFullCheck);
    // The children are hidden first into this item's data, so the copy made here carries them in
    // its own hidden children.
    auto copy = std::make_unique<TreeData>();
    copy->CopyFrom(*data);
    copy->SetAttrib(TreeData::AttribHidden | (manualFullCheck ? TreeData::AttribManualFullCheck : 0), false);
    parentData->hiddenChildren.push_back(std::move(copy));
    // Deleting frees the item's data, whose destructor takes it out of the name index; the copy is
    // not indexed.
    Delete(item);
}

// True when top is the item itself or one of its ancestors.
bool Tree::IsInSubtree(const wxTreeItemId& item, const wxTreeItemId& top) const {
    for (wxTreeItemId walk = item; walk.IsOk(); walk = GetItemParent(walk))
        if (walk == top) return true;
    return false;
}

// Moves the item, and then its children, under a new parent as new checkable items carrying the
// old data. With keepPath set, the old stored path is kept and the old parent's name goes into
// extraText.
bool Tree::ReparentItem(const wxTreeItemId& item, const wxTreeItemId& newParent, bool keepPath) {
    TreeData* data = GetItemData(item);
    if (!data || !GetItemData(newParent)) return false;
    // A copy inside the item would be moved again with the item's children,
    // and its own copy with it, until memory runs out.
    if (IsInSubtree(newParent, item)) {
        GetDebugLog() << "Tree::ReparentItem: The new parent lies inside the item, not moved." << std::endl
                      << "\t" << GetItemPath(item) << " under " << GetItemPath(newParent) << std::endl;
        return false;
    }
    // The new stored path starts from the new parent's computed path.
    const CStdString parentPath = GetItemPath(newParent);
    CStdString newPath = parentPath + "." + data->name;
    // Under the root (whose own path is empty) the item's name alone.
    if (parentPath.empty() || parentPath.EqualsNoCase(m_rootName.c_str())) newPath = data->name;
    // Straight under the new parent: its path may find another item first
    // (the item itself when it stays under the same parent, or one of the
    // same names inside it).
    const wxTreeItemId moved = AppendCheckItem(newParent, newPath, data->name,
                                               CStdString::FromWxString(GetItemText(item)), data->linkText, true,
                                               false, false);
    // AppendCheckItem has already indexed the new item under the item's name.
    if (!moved.IsOk()) return false;
    // The new item's template, variable text, stored path and level are kept over what CopyFrom
    // brings, since they come from its new place and its shown text.
    TreeData* fresh = GetItemData(moved);
    const CStdString textTemplate = fresh->textTemplate, variableText = fresh->variableText,
                     storedPath = fresh->storedPath;
    const int level = fresh->level;
    // The attributes, hold count, enabled flag, dependencies and hidden children come from the old
    // item.
    fresh->CopyFrom(*data);
    fresh->textTemplate = textTemplate;
    fresh->variableText = variableText;
    fresh->storedPath = storedPath;
    fresh->level = level;
    // keepPath lets the item still be found by its old stored path.
    if (keepPath) {
        fresh->storedPath = data->storedPath;
        if (const TreeData* oldParent = GetItemData(GetItemParent(item))) fresh->extraText = oldParent->name;
    }
    // A child that cannot be moved goes with the old item.
    for (const wxTreeItemId& child : Children(item)) ReparentItem(child, moved, keepPath);
    // Returns true once the item is moved, even if one of its children could not be.
    Delete(item);
    return true;
}

// The event is posted, so it is handled after the current handler returns.
void Tree::PostChecked() {
    wxCommandEvent event(EVT_TYPE_TREE_CHECKED, GetId());
    event.SetEventObject(this);
    // Posted to the tree itself, so its own handlers and those of its parents see it.
    wxPostEvent(this, event);
}

// Acts as a click on the check box: unchecked or partial becomes checked, checked becomes
// unchecked, and each of these changes passes on to children and parents; other states do nothing
// and post no event.
void Tree::ToggleItem(const wxTreeItemId& item) {
    const int state = GetCheckState(item);
    // The namesakes take the states the click left, when it has ended.
    std::optional<NamesakesSettledOnce> once;
    // The guard is ended before PostChecked, so its end comes before the event; on the default
    // path it ends on return with no event posted.
    once.emplace(*this);
    const bool childIndependent = HasAttrib(item, TreeData::AttribChildIndependent);
    switch (state) {
        case StateUnchecked:
        case StatePartial:
            CheckItem(item, true, false, false);
            SelectItem(item);
            // A partial item checks its children even when they are child-independent, so a full
            // check follows the click.
            if ((state == StatePartial || !childIndependent) && ItemHasChildren(item)) CheckChildren(item, true);
            UpdateParentState(item);
            break;
        case StateChecked: {
            bool held = false;
            // A child that is checked and disabled, such as one held by a dependency, keeps the
            // item checked; the event is still posted.
            for (const wxTreeItemId& child : Children(item))
                if (IsItemChecked(child) && IsItemDisabled(child)) held = true;
            if (!held) {
                CheckItem(item, false, false, false);
                SelectItem(item);
                if (!childIndependent && ItemHasChildren(item)) CheckChildren(item, false);
                UpdateParentState(item);
            }
            break;
        }
        default:
            return;
    }
    // The guard ends here, before the event.
    once.reset();
    PostChecked();
}

// The stored path, not the computed one; false when nothing is selected or the selection has no
// TreeData.
bool Tree::GetSelectedPath(CStdString& path) {
    const TreeData* data = GetItemData(GetSelection());
    if (!data) return false;
    path = data->storedPath;
    return true;
}

// An item is shown when all its ancestors are expanded; a hidden root counts as expanded.
bool Tree::IsShownItem(const wxTreeItemId& item) const {
    if (item == GetRootItem()) return !(GetWindowStyleFlag() & kHideRoot);
    // The root itself, when hidden, does not hide its children.
    for (wxTreeItemId p = GetItemParent(item); p.IsOk(); p = GetItemParent(p))
        if (!IsExpanded(p) && !(p == GetRootItem() && (GetWindowStyleFlag() & kHideRoot))) return false;
    return true;
}

// Returns the next item in tree order that is shown, or the item itself when there is none after
// it.
wxTreeItemId Tree::NextShown(const wxTreeItemId& item) const {
    // Pre-order successor, then skip what lies under collapsed items.
    wxTreeItemId at = item;
    for (;;) {
        wxTreeItemId next;
        wxTreeItemIdValue cookie;
        // An item's first child comes next; otherwise the next sibling of the item or of its
        // nearest ancestor that has one.
        if (ItemHasChildren(at) && GetFirstChild(at, cookie).IsOk()) {
            next = GetFirstChild(at, cookie);
        } else {
            for (wxTreeItemId up = at; up.IsOk() && !next.IsOk(); up = GetItemParent(up)) next = GetNextSibling(up);
        }
        // At the end of the tree the selection stays where it is.
        if (!next.IsOk()) return item;
        if (IsShownItem(next)) return next;
        at = next;
    }
}

// Returns the previous shown item: the deepest last descendant of the previous sibling, or else
// the parent; the item itself when there is none before it.
wxTreeItemId Tree::PrevShown(const wxTreeItemId& item) const {
    wxTreeItemId at = item;
    for (;;) {
        wxTreeItemId prev = GetPrevSibling(at);
        if (prev.IsOk()) {
            // Goes down the last children to the deepest one.
            for (wxTreeItemId last = GetLastChild(prev); last.IsOk(); last = GetLastChild(prev)) prev = last;
        } else {
            prev = GetItemParent(at);
        }
        // A hidden root is not shown, so the first top-level item returns itself.
        if (!prev.IsOk()) return item;
        if (IsShownItem(prev)) return prev;
        at = prev;
    }
}

// Notes the item under the press; the event is not passed on.
void Tree::OnLeftDown(wxMouseEvent& event) {
    int flags = 0;
    // The flags are not used on press.
    m_pressed = HitTest(event.GetPosition(), flags);
}

// Acts only when the button is released over the item it was pressed on.
void Tree::OnLeftUp(wxMouseEvent& event) {
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    // A release elsewhere forgets the press.
    if (!item.IsOk() || item != m_pressed) {
        m_pressed = wxTreeItemId();
        return;
    }
    // The tree takes the focus so that the key handlers get the keys that follow.
    SetFocus();
    // The toolkit's own hit areas: its layout differs from a fixed
    // indent-times-level grid.
    if ((flags & wxTREE_HITTEST_ONITEMSTATEICON) && HasAttrib(item, TreeData::AttribCheckable) &&
        !IsItemDisabled(item)) {
        ToggleItem(item);
    } else if ((flags & wxTREE_HITTEST_ONITEMBUTTON) && HasFlag(wxTR_HAS_BUTTONS)) {
        if (ItemHasChildren(item)) {
            if (IsExpanded(item)) Collapse(item);
            else Expand(item);
        }
    } else {
        SelectItem(item);
    }
    // The item stays remembered after the release.
    m_pressed = item;
}

// Leaving the window forgets the press.
void Tree::OnLeave(wxMouseEvent&) { m_pressed = wxTreeItemId(); }

// A right click on empty space selects the item named by the control's stored value; a click on an
// item does nothing here and is not passed on.
void Tree::OnRightClick(wxMouseEvent& event) {
    int flags = 0;
    if (HitTest(event.GetPosition(), flags).IsOk()) return;
    // FindItem rewrites the value it is given, so a copy is used.
    CStdString value = GetControlValue(GetId());
    const wxTreeItemId item = FindItem(value, false);
    if (item.IsOk()) SelectItem(item);
    // Passed on, so the right click is still handled elsewhere.
    event.Skip();
}

void Tree::OnKeyDown(wxKeyEvent& event) {
    // The tree's own key handling does not run; Tab still moves the focus,
    // as the dialog manager sees it before the control.
    if (event.GetKeyCode() == WXK_TAB) event.Skip();
}

// Keys act on release: space toggles, left and right collapse, expand or move to the parent or
// first child, and up and down move among the shown items.
void Tree::OnKeyUp(wxKeyEvent& event) {
    const wxTreeItemId item = GetSelection();
    if (!item.IsOk()) return;
    const wxTreeItemId parent = GetItemParent(item);
    switch (event.GetKeyCode()) {
        case WXK_SPACE:
            ToggleItem(item);
            break;
        // Left collapses an expanded item with children, or else moves to the parent; a top-level
        // item can only collapse.
        case WXK_LEFT:
            if (parent.IsOk() && parent != GetRootItem()) {
                if (ItemHasChildren(item) && IsExpanded(item)) Collapse(item);
                else SelectItem(parent);
            } else if (IsExpanded(item)) {
                Collapse(item);
            }
            break;
        // Right expands a closed item with children; on an open one it moves to the first child.
        case WXK_RIGHT:
            if (ItemHasChildren(item)) {
                if (!IsExpanded(item)) {
                    Expand(item);
                } else {
                    wxTreeItemIdValue cookie;
                    const wxTreeItemId first = GetFirstChild(item, cookie);
                    if (first.IsOk()) SelectItem(first);
                }
            }
            break;
        // Up and down stay on the item at either end (see PrevShown and NextShown).
        case WXK_UP:
            SelectItem(PrevShown(item));
            break;
        case WXK_DOWN:
            SelectItem(NextShown(item));
            break;
        default:
            break;
    }
}

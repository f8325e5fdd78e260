#pragma once
// The document window's delete command and the deletion of masters that still have instances.

#include <cstdint>

class C3dDocument;
class C3dObject;
class CCreateCommandHost;
class CDeleteAction;

// Deletes the master's instances (deleteInstances) or lets the first instance in the database
// take the master's place; then the master's children. Nothing happens when the master has no
// instances.
void DeleteMaster(C3dDocument* document, CDeleteAction* action, bool deleteInstances, C3dObject* master);

// The delete command: every selected object that is not locked and has no selected ancestor is
// deleted as one undoable step; masters of instances go as the delete-master dialog answers
// (cancel deletes nothing). 0 with nothing selected or when cancelled, 9 out of memory, else the
// post's code.
int32_t DeleteSelection(CCreateCommandHost& host);

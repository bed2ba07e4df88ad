#pragma once
#include <cstddef>

// The allocator's heap on huge pages. A move of the desk makes and frees
// thousands of small objects at once (a zoom's bars and their texts, a
// start's tables and rows); where the heap grows, each fresh 4 KiB page
// costs a page fault as it is first written, tens of microseconds each on
// a virtual machine: about half a start's time and a third of a zoom's.
// The part of the heap that grows from the start on is marked for huge
// pages (the system gives them where asked), and the heap grows by a wide
// step at a time, so that a 2 MiB page comes in one fault.
//
//   StartHeapOnHugePages();   // once, as the program starts
//   KeepHeapOnHugePages();    // often (the application, at every event)
//
// Where the system or the allocator cannot, both do nothing.

// Makes the heap grow by wide steps, gives it room at its top and marks it.
void StartHeapOnHugePages();
// Marks what the heap grew by since the last call; cheap when it did not.
void KeepHeapOnHugePages();
// Room for a block of ABytes, of which the first AWritten are written at
// once, that code of another library is about to take in the middle of an
// event (a view's list of its rows): the heap grows for it now, if it must,
// and is marked, and pages the allocator gave back inside it are made
// present in one call, so that the block's pages do not come in thousands
// of faults.
void ReadyHeapFor(size_t ABytes, size_t AWritten);

// The library's growable array with stable ids: frame children, tableau placements, the ping
// queue and the texture and display-list registries.
#pragma once

#include <vector>

#include "Brix/Base.h"

// Growable array of linked nodes with stable integer ids (> 0). Node 0 is the sentinel:
// its next is the first item and its previous the last. Free nodes are chained through
// their next field. Storage starts at 10 nodes on the first insertion and doubles when
// full. Iteration follows insertion order. References into the list are invalidated by
// push_back.
template <class T>
class IdList {
 public:
  int push_back(const T& value) {
    if (first_free_ == 0) Grow();
    int id = first_free_;
    Node& n = nodes_[id];
    first_free_ = n.next;
    int last = nodes_[0].prev;
    n.value = value;
    n.prev = last;
    n.next = 0;
    nodes_[last].next = id;
    nodes_[0].prev = id;
    size_++;
    return id;
  }
  void erase(int id) {
    ASSERT(IsValid(id));
    Node& n = nodes_[id];
    nodes_[n.prev].next = n.next;
    nodes_[n.next].prev = n.prev;
    n.value = T();
    n.prev = kFree;
    n.next = first_free_;
    first_free_ = id;
    size_--;
  }
  void clear() {
    nodes_.clear();
    first_free_ = 0;
    size_ = 0;
  }
  bool IsValid(int id) const {
    return id > 0 && id < (int)nodes_.size() && nodes_[id].prev != kFree;
  }
  T& operator[](int id) {
    ASSERT(IsValid(id));
    return nodes_[id].value;
  }
  const T& operator[](int id) const {
    ASSERT(IsValid(id));
    return nodes_[id].value;
  }
  // Ids in insertion order: for (id = first(); id != 0; id = next(id)).
  int first() const { return nodes_.empty() ? 0 : nodes_[0].next; }
  int next(int id) const { return nodes_[id].next; }
  int last() const { return nodes_.empty() ? 0 : nodes_[0].prev; }
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int capacity() const { return (int)nodes_.size(); }

 private:
  static const int kFree = -1;
  struct Node {
    T value = T();
    int prev = 0;
    int next = 0;
  };
  void Grow() {
    int old_size = (int)nodes_.size();
    int new_size = old_size == 0 ? 10 : old_size * 2;
    nodes_.resize(new_size);
    int start = old_size == 0 ? 1 : old_size;
    for (int i = start; i < new_size; i++) {
      nodes_[i].prev = kFree;
      nodes_[i].next = i + 1 < new_size ? i + 1 : 0;
    }
    first_free_ = start;
  }
  std::vector<Node> nodes_;
  int first_free_ = 0;
  int size_ = 0;
};

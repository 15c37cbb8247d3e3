// An ordered list of records that tolerates removal of any record during a pass over it.
//
// Records are appended at the end, so a pass goes from the oldest to the newest. Removing a
// record (the one the pass is on or any other) unlinks it at once; a pass that stands on it
// goes on with the record that followed it, and no other record is skipped or repeated.
// Records appended during a pass are reached by that pass.
#pragma once

#include <cstddef>
#include <memory>

template <class T>
class TList {
  struct Node {
    T value{};
    std::shared_ptr<Node> next;
    std::weak_ptr<Node> prev;
    bool removed = false;
  };

 public:
  class iterator {
   public:
    iterator() = default;
    explicit iterator(std::shared_ptr<Node> n) : node_(std::move(n)) { skip(); }
    T* operator*() const { return &node_->value; }
    T* operator->() const { return &node_->value; }
    iterator& operator++() {
      node_ = node_->next;
      skip();
      return *this;
    }
    bool operator==(const iterator& o) const { return node_ == o.node_; }
    bool operator!=(const iterator& o) const { return node_ != o.node_; }

   private:
    void skip() {
      while (node_ && node_->removed) node_ = node_->next;
    }
    std::shared_ptr<Node> node_;
  };

  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList() { Clear(); }

  // Appends a new zero-initialised record and returns it.
  T* AddLast() { return AddLast(T{}); }
  T* AddLast(const T& value) {
    auto n = std::make_shared<Node>();
    n->value = value;
    if (tail_) {
      tail_->next = n;
      n->prev = tail_;
    } else {
      head_ = n;
    }
    tail_ = n;
    ++count_;
    return &n->value;
  }

  // Removes the record (the first link holding it). Returns false when it is not listed.
  bool Remove(const T* record) {
    for (auto n = head_; n; n = n->next) {
      if (&n->value == record) {
        unlink(n);
        return true;
      }
    }
    return false;
  }

  void Clear() {
    while (head_) unlink(head_);
  }

  size_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  T* First() const { return head_ ? &head_->value : nullptr; }
  T* Last() const { return tail_ ? &tail_->value : nullptr; }

  iterator begin() const { return iterator(head_); }
  iterator end() const { return iterator(); }

 private:
  void unlink(const std::shared_ptr<Node>& nref) {
    std::shared_ptr<Node> n = nref;  // keep alive while relinking
    auto p = n->prev.lock();
    if (p) {
      p->next = n->next;
    } else {
      head_ = n->next;
    }
    if (n->next) {
      n->next->prev = p;
    } else {
      tail_ = p;
    }
    n->removed = true;
    // n->next is kept so that a pass standing on n can go on to the record that followed it.
    --count_;
  }

  std::shared_ptr<Node> head_;
  std::shared_ptr<Node> tail_;
  size_t count_ = 0;
};

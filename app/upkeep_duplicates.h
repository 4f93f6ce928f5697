#pragma once
// The window "Duoblajhoj" of the upkeep menu: the near-duplicate pairs of the
// open bank, found as the companion's duplicates finds them at its usual
// threshold, one line per pair; a chosen line shows both questions' cards.
// It is made as "Listo" is: the same controls, loop and keys, with Return to
// choose a line and Escape to close.

#include <cstdint>
#include <string>
#include <vector>

#include "form/resources.h"
#include "form/twindow.h"
#include "platform/window_api.h"
#include "search/bank_duplicates.h"

extern const char szAppNameDuoblajhoj[];

class TAppliWindowDuoblajhoj : public TWindow {
 public:
  TAppliWindowDuoblajhoj(TWindowsObject* parent, const char* title);
  ~TAppliWindowDuoblajhoj() override;

  // Keeps the pairs and what it lists of their questions, from the bank as
  // read; nothing else of the bank.
  void Prenu(const search::BankQuestions& banko, const std::vector<search::AlikeQuestions>& paroj);
  // Fills the list, one line per pair, the most alike first.
  void SetupWindow() override;

  // Response methods, bound to the window's controls.
  void List(TMessage& Msg);
  void Montru(TMessage& Msg);
  void Fermu(TMessage& Msg);

 private:
  // A question of a pair as it was listed: where it was and its key; its
  // texts are tekstoj_'s of the same index.
  struct Listita {
    std::int64_t rekordo;
    search::BankKey shlosilo;
  };
  struct Paro {
    double simileco;
    std::uint32_t unua, dua;  // into listitaj_
  };
  // The record of a listed question as the bank holds it now, in *r; false
  // after showing why it cannot be shown. Under the caller's lock.
  bool TrovuListitan(std::uint32_t kiu, registrero* r);

  search::QuestionTexts tekstoj_;
  std::vector<Listita> listitaj_;
  std::vector<Paro> paroj_;
};

extern const TResponseEntry<TAppliWindowDuoblajhoj> TAppliWindowDuoblajhojResponses[3];

// The open window's object, or null; released when its window is destroyed.
extern TAppliWindowDuoblajhoj* WNDDUOBLAJHOJ;
extern HWINDOW HWNDDUOBLAJHOJ;

// Its controls: the rows of RESLISTO, the show button named for two cards.
extern resource_item RESDUOBLAJHOJ[47];
extern HWINDOW HCTLOBJDUOBLAJHOJ[47];
extern int FOCUSDUOBLAJHOJ;

LRESULT WNDPROCDUOBLAJHOJ(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);
void INITRESDUOBLAJHOJ();

// The window's own keys, before KBHANDLER in its loop: Return on the list
// shows the cards of the selected line, on a button presses it; Escape
// closes the window. Nonzero when the key was taken.
int DUOBLAJHOJHANDLER(MSG* pmsg);

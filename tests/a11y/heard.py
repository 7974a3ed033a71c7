#!/usr/bin/python3
"""What a blind user hears and where their keyboard lands, on the real window of an
installed tamrik with Orca running beside it (its speech read from its log), against
tools/devservice, driven by keys alone.

Orca takes each notification's appearance from its queue late, as a busy reader does, and
reads its name only then. Each step checks what Orca said and which control has the focus
afterwards:
- the login dialog is said as it opens; Escape, «Отмена» and a wrong code ("Код не
  подошёл или устарел" said) give the focus back to «У меня уже есть аккаунт»;
- the free trial says "Подключаемся…" and "Интернет защищён" and lands on the connect
  button; a press on it says the new state; while it works the bus tells the button busy
  and the ad switch, greyed on the screen, neither enabled nor sensitive;
- «Пригласить друга» says "Ссылка скопирована…", and no toast said before it; the menu rows
  are buttons;
- the payment sheet is said by its price; «Я оплатил» says the service's answer and
  leaves the focus on a neighbour of the payment button the card no longer has;
- every screen is said as a panel named by its title, never a page tab; each code button names its device; the code dialog is said with its
  title; its close, and the one after «Добавить», give the focus back to the button;
- the chat: a bubble says who wrote it; back on Home after a new answer, the focus is on
  the row that opened it («Поддержка • новый ответ»);
- a connect refused for an ended access says "Доступ закончился…";
- «Удалить аккаунт?» is said as it opens, on «Отмена»; the deletion says "Аккаунт удалён".
"""
import argparse
import json
import os
import ssl
import sys
import time
import urllib.request

from reader import Atspi, Failure, Reader, log, wait_for

TRIAL = "Начать — 7 дней бесплатно"
HAVE_ACCOUNT = "У меня уже есть аккаунт"
CONNECT = "Включить защиту"
DISCONNECT = "Выключить защиту"
ADS = "Блокировать рекламу и трекеры"


class Heard(Reader):
    def tab_to(self, name, prefix=False, steps=40):
        """Tab until the control of that name (or name prefix) has the focus."""
        log("tab to " + name)
        for _ in range(steps):
            now = (self.focused() or ("",))[0] or ""
            if now == name or (prefix and now.startswith(name)):
                return now
            self.key("Tab")
        raise Failure('Tab never reached "%s" (now on %r)' % (name, self.focused()))

    def service(self, body):
        """Puts the newest account of the development service into a state by hand."""
        with open(os.path.join(self.opts.state, "state.json")) as f:
            token = list(json.load(f)["accounts"].keys())[-1]
        context = ssl.create_default_context(cafile=os.path.join(self.opts.state, "ca.pem"))
        request = urllib.request.Request(
            "https://127.0.0.1:%d/dev/%s" % (self.opts.port, token),
            data=json.dumps(body).encode(), method="POST",
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=context, timeout=10) as reply:
            reply.read()

    def role_of(self, name):
        """The role of the control of that name on show, None when none shows."""
        for node in self.nodes():
            try:
                if node.get_name() == name and \
                        node.get_state_set().contains(Atspi.StateType.SHOWING):
                    return node.get_role_name()
            except Exception:
                pass
        return None

    def roles_of(self, name):
        """The roles of the controls of that name on show."""
        return {role for role, _ in self.shown(name).get(name, [])}

    def shown(self, *names):
        """name: [(role, state set)] of the controls of those names on show, one walk."""
        found = {}
        for node in self.nodes():
            try:
                name = node.get_name()
                if name not in names:
                    continue
                states = node.get_state_set()
                if states.contains(Atspi.StateType.SHOWING):
                    found.setdefault(name, []).append((node.get_role_name(), states))
            except Exception:
                pass
        return found

    def control(self, name, role):
        """The node of the control of that name and role on show."""
        for node in self.nodes():
            try:
                if node.get_name() == name and node.get_role_name() == role and \
                        node.get_state_set().contains(Atspi.StateType.SHOWING):
                    return node
            except Exception:
                pass
        raise Failure('no %s "%s" on show' % (role, name))

    def until_working(self, button, switch, busy, timeout):
        """The connect button reports itself busy (or not) and the ad switch, greyed on the
        screen while the button works, reports itself neither enabled nor sensitive (or
        both), at one look. The nodes are the same whatever the button's name says."""
        log("the connect button %s, the ad switch %s" %
            (("busy", "greyed") if busy else ("done", "enabled")))
        seen = {}

        def look():
            b, s = button.get_state_set(), switch.get_state_set()
            seen["button"] = [t.value_nick for t in b.get_states()]
            seen["switch"] = [t.value_nick for t in s.get_states()]
            return b.contains(Atspi.StateType.BUSY) == busy and \
                s.contains(Atspi.StateType.SENSITIVE) != busy and \
                s.contains(Atspi.StateType.ENABLED) != busy
        try:
            wait_for("the states", look, timeout, 0.05)
        except Failure:
            raise Failure("the bus tells the connect button and the ad switch as: %r" % seen)

    def not_heard(self, text):
        """Nothing said since the last mark holds the text (a toast said before)."""
        if any(text in line for line in self.since()):
            raise Failure('the reader said "%s" again: %r' % (text, self.since()))

    def press(self, key, *expected, timeout=20.0):
        """A key, then each of the texts the reader must say after it."""
        self.mark()
        self.key(key)
        for text in expected:
            self.hear(text, timeout)

    def journey(self):
        self.start_reader()
        self.start_app()
        self.find(TRIAL, 60)
        self.focus_window()

        # The login dialog: said as it opens; every way out gives the focus back.
        self.tab_to(HAVE_ACCOUNT)
        self.press("Return", "Вход по коду")
        self.shot("login-dialog")
        self.press("Escape", HAVE_ACCOUNT)
        self.expect_focus(HAVE_ACCOUNT)
        self.press("Return", "Вход по коду")
        self.key("Tab")
        self.expect_focus("Отмена")
        self.press("Return", HAVE_ACCOUNT)
        self.expect_focus(HAVE_ACCOUNT)
        self.press("Return", "Вход по коду")
        self.type_text("11112222")
        self.press("Return", "Код не подошёл или устарел")
        self.expect_focus(HAVE_ACCOUNT)
        self.shot("wrong-code")

        # The free trial connects at once: both states are said, the focus is on the
        # connect button; a press on it says the new state. While it works the button is
        # busy and the ad switch greyed, as the bus tells them; both are back once done.
        self.tab_to(TRIAL)
        self.press("Return", "Подключаемся…", "Интернет защищён", timeout=60)
        self.expect_focus(DISCONNECT, 20)
        self.shot("connected")
        self.press("Return", "Выключено", timeout=30)
        button = self.control(CONNECT, "push button")
        switch = self.control(ADS, "check box")
        self.until_working(button, switch, False, 10)
        self.mark()
        self.key("Return")
        self.until_working(button, switch, True, 30)
        self.hear("Подключаемся…")
        self.hear("Интернет защищён", 60)
        self.until_working(button, switch, False, 10)

        # A menu row is a button; its toast is said and the focus stays on it.
        self.tab_to("Пригласить друга")
        if self.role_of("Пригласить друга") != "push button":
            raise Failure("a menu row is a %s" % self.role_of("Пригласить друга"))
        self.press("Return", "Ссылка скопирована — отправьте её другу")
        self.not_heard("Код не подошёл или устарел")
        self.expect_focus("Пригласить друга")
        self.shot("toast")

        # The payment sheet is said by its price; after «Я оплатил» the payment button is
        # gone from the card and the focus is on its neighbour.
        self.tab_to("Оплатить")
        self.press("Return", "Оплата: ")
        self.shot("pay-sheet")
        self.tab_to("Я оплатил")
        self.press("Return", "Спасибо! Проверим перевод и продлим доступ")
        self.not_heard("Ссылка скопирована")
        wait_for("the card to show the payment marked",
                 lambda: self.role_of("Оплатить") is None, 20)
        self.expect_focus("Блокировать рекламу и трекеры")

        # Devices: the buttons name their device; the code dialog is said by its title;
        # each dialog's close gives the focus back to the button that opened it.
        self.tab_to("Устройства")
        # The screen is said as a panel named by its title, not a page tab of no tab list.
        self.press("Return", "Устройства panel")
        if "page tab" in self.roles_of("Устройства"):
            raise Failure("the devices screen is a page tab")
        code = self.tab_to("Код для входа — ", prefix=True)
        device = code[len("Код для входа — "):].split(" · ")[0]
        self.press("Return", device)
        self.shot("code-dialog")
        self.press("Escape", code)
        self.expect_focus(code)
        add = self.tab_to("Добавить устройство", prefix=True)
        self.press("Return", "Новое устройство")
        self.type_text("Tablet")
        self.press("Return", "Устройство добавлено", timeout=30)
        self.press("Escape", add)
        self.expect_focus(add)
        self.press("Escape", "Устройства")
        self.expect_focus("Устройства")

        # The chat: support's bubble says who wrote it; a new answer while the user goes
        # back rebuilds the row, and the focus is on it again.
        self.tab_to("Поддержка")
        self.service({"support": "Здравствуйте, чем помочь?"})
        self.press("Return", "Поддержка")
        self.tab_to("Поддержка: Здравствуйте, чем помочь?", steps=10)
        self.hear("Поддержка: Здравствуйте, чем помочь?")
        self.shot("chat")
        self.service({"support": "Мы на связи."})
        self.press("Escape", "Поддержка • новый ответ", timeout=30)
        self.expect_focus("Поддержка • новый ответ")

        # An ended access: the refused connect is said.
        self.service({"expire": True})
        self.tab_to(DISCONNECT)
        self.press("Return", "Выключено", timeout=30)
        self.press("Return", "Доступ закончился", timeout=30)
        self.shot("ended")

        # The deletion question is said and opens on «Отмена»; the deletion is said.
        self.tab_to("Удалить аккаунт")
        self.press("Return", "Удалить аккаунт?")
        self.expect_focus("Отмена")
        self.key("Tab")
        self.expect_focus("Удалить")
        self.press("Return", "Аккаунт удалён", timeout=30)
        self.find(TRIAL, 30)
        wait_for("the focus on the welcome screen", lambda: self.focused() is not None, 10)
        self.shot("deleted")
        tabs = [line for line in self.heard() if "page tab" in line]
        if tabs:
            raise Failure("a screen was said as a page tab: %r" % tabs)


def main():
    parser = argparse.ArgumentParser()
    for name in ("product", "devservice", "tunnel-server", "state", "shots", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--port", type=int, required=True)
    opts = parser.parse_args()
    Atspi.set_timeout(1000, 5000)
    heard = Heard(opts)
    try:
        heard.start_display()
        heard.start_keyring()
        heard.start_service()
        heard.start_tunnel()
        heard.journey()
    except Failure as e:
        log("FAILED: %s" % e)
        log("heard: %r" % heard.heard()[-40:])
        heard.dump()
        try:
            heard.shot("failure")
        except Exception:
            pass
        heard.close()
        log("screenshots in " + opts.shots + ", the reader's log " + heard.speech_file)
        return 1
    heard.close()
    log("screenshots in " + opts.shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())

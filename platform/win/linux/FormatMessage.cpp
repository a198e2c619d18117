#include "platform/win/FormatMessage.h"

#include <cstdlib>
#include <cstring>

#include "platform/com/HResult.h"

namespace {

struct MessageEntry {
    HRESULT code;
    const char* text;
};

// The system texts of the codes our COM layer produces and of the common ones.
// Our users read Russian, so the table holds Russian texts whatever language is
// asked for. A text carries no trailing line break: it is placed inside longer
// reports ("'...': <text> @ Trassant_OCX/327").
constexpr MessageEntry kMessages[] = {
    {E_NOTIMPL, "Не реализовано"},
    {E_NOINTERFACE, "Интерфейс не поддерживается"},
    {E_POINTER, "Недопустимый указатель"},
    {E_ABORT, "Операция прервана"},
    {E_FAIL, "Неопознанная ошибка"},
    {E_UNEXPECTED, "Непредвиденная ошибка"},
    {E_ACCESSDENIED, "Отказано в доступе."},
    {E_HANDLE, "Неверный дескриптор."},
    {E_OUTOFMEMORY, "Недостаточно памяти для завершения операции."},
    {E_INVALIDARG, "Параметр задан неверно."},
    {CO_E_NOTINITIALIZED,
     "Подсистема COM не инициализирована в этом потоке (не был вызван CoInitialize)."},
    {CO_E_SERVER_EXEC_FAILURE, "Ошибка при выполнении приложения-сервера."},
    {CO_E_CLASSSTRING, "Недопустимая строка класса"},
    {REGDB_E_CLASSNOTREG, "Класс не зарегистрирован"},
    {CLASS_E_NOAGGREGATION, "Класс не поддерживает агрегирование"},
    {CONNECT_E_NOCONNECTION, "Подключение с таким номером не существует"},
    {CONNECT_E_ADVISELIMIT, "Достигнуто предельное число подключений"},
    {CONNECT_E_CANNOTCONNECT, "Не удается установить подключение"},
    {MK_E_UNAVAILABLE, "Операция недоступна"},
    {DISP_E_MEMBERNOTFOUND, "Элемент не найден."},
    {DISP_E_BADVARTYPE, "Недопустимый тип переменной."},
    {RPC_E_SERVER_DIED, "Сервер завершил работу до ответа на вызов."},
    {RPC_E_SERVERFAULT, "Сервер создал исключение."},
    {RPC_E_DISCONNECTED, "Вызванный объект отключен от своих клиентов."},
    {RPC_E_WRONG_THREAD, "Приложение вызвало интерфейс, полученный в другом потоке."},
    {RPC_E_INVALID_DATA, "Получены неверные данные."},
    {RPC_E_TIMEOUT, "Истекло время ожидания ответа на вызов."},
    {RPC_E_SERVER_UNAVAILABLE, "Сервер RPC недоступен."},
    {RPC_E_CALL_FAILED, "Сбой при удаленном вызове процедуры."},
    {RPC_E_CALL_CANCELED, "Вызов был отменен фильтром сообщений."},
    // A host that is closing refuses new calls with it.
    {MakeHResult(0x80080008), "Сервер объекта останавливается при обращении к нему службы OLE."},
    // The file system's failures, as a host reports a file it could not write.
    {MakeHResult(0x80070002), "Не удается найти указанный файл."},
    {MakeHResult(0x80070003), "Системе не удается найти указанный путь."},
    {MakeHResult(0x8007001D), "Устройство не может выполнить запись."},
    {MakeHResult(0x80070070), "Недостаточно места на диске."},
    {MakeHResult(0x800700B7), "Невозможно создать файл, так как он уже существует."},
    {MakeHResult(0x800700CE), "Имя файла или его расширение имеет слишком большую длину."},
    {MakeHResult(0x800700DF), "Размер файла превышает установленное ограничение, его невозможно сохранить."},
};

const char* systemText(DWORD messageId) {
    for (const MessageEntry& m : kMessages)
        if (static_cast<DWORD>(m.code) == messageId) return m.text;
    return nullptr;
}

// Hands the text out as the caller asked: a new block for LocalFree, or a copy
// into the caller's buffer when it fits (0 and nothing written otherwise).
DWORD deliver(const char* text, DWORD flags, LPSTR buffer, DWORD size) {
    if (!text || !buffer) return 0;
    const std::size_t length = std::strlen(text);
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        auto* block = static_cast<char*>(std::malloc(length + 1));
        if (!block) return 0;
        std::memcpy(block, text, length + 1);
        *reinterpret_cast<LPSTR*>(buffer) = block;
        return static_cast<DWORD>(length);
    }
    if (length + 1 > size) return 0;
    std::memcpy(buffer, text, length + 1);
    return static_cast<DWORD>(length);
}

} // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD /*languageId*/,
                     LPSTR buffer, DWORD size, va_list* /*arguments*/) {
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) && buffer)
        *reinterpret_cast<LPSTR*>(buffer) = nullptr;
    // Our texts carry no inserts, so a text from the table is the same with or
    // without FORMAT_MESSAGE_IGNORE_INSERTS; a caller's own string is only
    // copied when it asks for no insert processing.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!(flags & FORMAT_MESSAGE_IGNORE_INSERTS)) return 0;
        return deliver(static_cast<const char*>(source), flags, buffer, size);
    }
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
        return deliver(systemText(messageId), flags, buffer, size);
    return 0;
}

HLOCAL LocalFree(HLOCAL mem) {
    std::free(mem);
    return nullptr;
}

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>CustomSystemPopup</name>
    <message>
        <source>Restore</source>
        <translation>Восстановить</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Переместить</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Свернуть</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Развернуть</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Кадрирование</translation>
    </message>
    <message>
        <source>Rotate CW</source>
        <translation>Поворот по часовой стрелке</translation>
    </message>
    <message>
        <source>Rotate CCW</source>
        <translation>Поворот против часовой стрелки</translation>
    </message>
    <message>
        <source>Resize</source>
        <translation>Изменение размера</translation>
    </message>
    <message>
        <source>Fast Resize</source>
        <translation>Быстрое изменение размера</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Яркость/контраст</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Тонирование</translation>
    </message>
    <message>
        <source>Noise Elimination</source>
        <translation>Подавление шума</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>Тени</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Света</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Резкость</translation>
    </message>
    <message>
        <source>Local Contrast</source>
        <translation>Локальный контраст</translation>
    </message>
    <message>
        <source>Auto-enchancement</source>
        <translation>Автоулучшение</translation>
    </message>
    <message>
        <source>Dynamic Range Fit</source>
        <translation>Вписывание динамического диапазона</translation>
    </message>
    <message>
        <source>Unsharp Mask</source>
        <translation>Контурная резкость</translation>
    </message>
    <message>
        <source>Free Rotate</source>
        <translation>Произвольный поворот</translation>
    </message>
    <message>
        <source>Recipe</source>
        <translation>Рецепт</translation>
    </message>
    <message>
        <source>Shadow/Highlight</source>
        <translation>Тени/света</translation>
    </message>
    <message>
        <source>Veiling Glare</source>
        <translation>Вуалирующая засветка</translation>
    </message>
    <message>
        <source>Merge to HDR</source>
        <translation>Слияние в HDR</translation>
    </message>
    <message>
        <source>White Balance</source>
        <translation>Баланс белого</translation>
    </message>
    <message>
        <source>White Balance Manual</source>
        <translation>Ручной баланс белого</translation>
    </message>
    <message>
        <source>Color Tuning</source>
        <translation>Настройка цвета</translation>
    </message>
    <message>
        <source>Dynamic Range Mapping Fast</source>
        <translation>Тональное отображение (быстрое)</translation>
    </message>
    <message>
        <source>Dynamic Range Mapping Optimal</source>
        <translation>Тональное отображение (оптимальное)</translation>
    </message>
    <message>
        <source>Dynamic Range Mapping Quality</source>
        <translation>Тональное отображение (качественное)</translation>
    </message>
    <message>
        <source>Dynamic Range Mapping Highlights Priority</source>
        <translation>Тональное отображение (приоритет светов)</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>Whiteness</source>
        <translation>Белизна</translation>
    </message>
    <message>
        <source>Automatic Dynamic Range Mapping</source>
        <translation>Автоматическое тональное отображение</translation>
    </message>
    <message>
        <source>Loading image</source>
        <translation>Загрузка изображения</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Operations</source>
        <translation>Операции</translation>
    </message>
    <message>
        <source>&amp;Operations</source>
        <translation>&amp;Операции</translation>
    </message>
    <message>
        <source>Show or hide operations</source>
        <translation>Показать или скрыть панель операций</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Recipe</source>
        <translation>&amp;Рецепт</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>&amp;Строка состояния</translation>
    </message>
    <message>
        <source>Metadata</source>
        <translation>Метаданные</translation>
    </message>
    <message>
        <source>[%1%3] - %2</source>
        <translation>[%1%3] - %2</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <translation>Файл не существует</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Would you like to save changes before closing?</source>
        <translation>Сохранить изменения перед закрытием?</translation>
    </message>
    <message>
        <source>Can&apos;t save image</source>
        <translation>Не удалось сохранить изображение</translation>
    </message>
    <message>
        <source>Save File As</source>
        <translation>Сохранить файл как</translation>
    </message>
    <message>
        <source>Unsupported file type</source>
        <translation>Неподдерживаемый тип файла</translation>
    </message>
    <message>
        <source>Saving image...</source>
        <translation>Сохранение изображения...</translation>
    </message>
    <message>
        <source>Unsupported file types</source>
        <translation>Неподдерживаемые типы файлов</translation>
    </message>
    <message>
        <source>Ctrl+[</source>
        <translation>Ctrl+[</translation>
    </message>
    <message>
        <source>Ctrl+]</source>
        <translation>Ctrl+]</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>W</source>
        <translation>W</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>E</source>
        <translation>E</translation>
    </message>
    <message>
        <source>Alt+W</source>
        <translation>Alt+W</translation>
    </message>
    <message>
        <source>Alt+C</source>
        <translation>Alt+C</translation>
    </message>
    <message>
        <source>U</source>
        <translation>U</translation>
    </message>
    <message>
        <source>T</source>
        <translation>T</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Открыть...</translation>
    </message>
    <message>
        <source>Open existing image</source>
        <translation>Открыть существующее изображение</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Сохранить</translation>
    </message>
    <message>
        <source>Save the image</source>
        <translation>Сохранить изображение</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Сохранить &amp;как...</translation>
    </message>
    <message>
        <source>Save the image with a new name</source>
        <translation>Сохранить изображение под новым именем</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Закрыть</translation>
    </message>
    <message>
        <source>Close the current image</source>
        <translation>Закрыть текущее изображение</translation>
    </message>
    <message>
        <source>Merge to &amp;HDR...</source>
        <translation>Слияние в &amp;HDR...</translation>
    </message>
    <message>
        <source>Merge images to HDR</source>
        <translation>Объединить изображения в HDR</translation>
    </message>
    <message>
        <source>&amp;Batch Processing...</source>
        <translation>&amp;Пакетная обработка...</translation>
    </message>
    <message>
        <source>Batch processing</source>
        <translation>Пакетная обработка</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>Quit the application; prompt to save documents</source>
        <translation>Выйти из программы, предложив сохранить документы</translation>
    </message>
    <message>
        <source>Show &amp;Metadata</source>
        <translation>Показать &amp;метаданные</translation>
    </message>
    <message>
        <source>Show or hide image metadata</source>
        <translation>Показать или скрыть метаданные изображения</translation>
    </message>
    <message>
        <source>Display Brightness Slider</source>
        <translation>Ползунок яркости отображения</translation>
    </message>
    <message>
        <source>Show or hide Display Brightness</source>
        <translation>Показать или скрыть яркость отображения</translation>
    </message>
    <message>
        <source>Zoom Slider</source>
        <translation>Ползунок масштаба</translation>
    </message>
    <message>
        <source>Show or hide zoom slider</source>
        <translation>Показать или скрыть ползунок масштаба</translation>
    </message>
    <message>
        <source>Show Startup &amp;Dialog</source>
        <translation>Показывать &amp;окно запуска</translation>
    </message>
    <message>
        <source>Toggle Startup Dialog</source>
        <translation>Показывать или не показывать окно запуска</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Zoom To Fit</source>
        <translation>Вписать в окно</translation>
    </message>
    <message>
        <source>Actual Pixels</source>
        <translation>Реальный размер</translation>
    </message>
    <message>
        <source>Visit &amp;Homepage</source>
        <translation>Перейти на &amp;сайт</translation>
    </message>
    <message>
        <source>Visit Homepage</source>
        <translation>Перейти на сайт</translation>
    </message>
    <message>
        <source>Provide &amp;feedback...</source>
        <translation>Оставить от&amp;зыв...</translation>
    </message>
    <message>
        <source>Provide feedback...</source>
        <translation>Оставить отзыв...</translation>
    </message>
    <message>
        <source>Check for &amp;updates...</source>
        <translation>Проверить о&amp;бновления...</translation>
    </message>
    <message>
        <source>Check for updates...</source>
        <translation>Проверить обновления...</translation>
    </message>
    <message>
        <source>&amp;About %1...</source>
        <translation>&amp;О программе %1...</translation>
    </message>
    <message>
        <source>Show the %1 information, version number and user agreement</source>
        <translation>Сведения о программе %1, номер версии и лицензионное соглашение</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Отменить</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>Отменить последнее действие</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Повторить</translation>
    </message>
    <message>
        <source>Redo the previous action</source>
        <translation>Повторить отменённое действие</translation>
    </message>
    <message>
        <source>Ctrl+Y</source>
        <translation>Ctrl+Y</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>Copy the image into the Clipboard</source>
        <translation>Копировать изображение в буфер обмена</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Вставить</translation>
    </message>
    <message>
        <source>Insert Clipboard image</source>
        <translation>Вставить изображение из буфера обмена</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Ctrl+V</translation>
    </message>
    <message>
        <source>Pre&amp;sets...</source>
        <translation>Преду&amp;становки...</translation>
    </message>
    <message>
        <source>Edit presets</source>
        <translation>Изменить предустановки</translation>
    </message>
    <message>
        <source>Storing the undo</source>
        <translation>Сохранение шага отмены</translation>
    </message>
    <message>
        <source>Would you like to cancel and close the image?</source>
        <translation>Прервать операцию и закрыть изображение?</translation>
    </message>
    <message>
        <source>Display brightness</source>
        <translation>Яркость отображения</translation>
    </message>
    <message>
        <source>Updating image</source>
        <translation>Обновление изображения</translation>
    </message>
    <message>
        <source>Merge to HDR...</source>
        <translation>Слияние в HDR...</translation>
    </message>
    <message>
        <source>Merge to HDR report</source>
        <translation>Отчёт о слиянии в HDR</translation>
    </message>
    <message>
        <source>Merge to HDR complete!</source>
        <translation>Слияние в HDR завершено!</translation>
    </message>
    <message>
        <source>Merging HDR image...</source>
        <translation>Слияние HDR-изображения...</translation>
    </message>
    <message>
        <source>The merge produced no image</source>
        <translation>Слияние не дало изображения</translation>
    </message>
    <message>
        <source>Batch processing...</source>
        <translation>Пакетная обработка...</translation>
    </message>
    <message>
        <source>Batch operation complete!</source>
        <translation>Пакетная обработка завершена!</translation>
    </message>
    <message>
        <source>Copying image</source>
        <translation>Копирование изображения</translation>
    </message>
    <message>
        <source>Pasting image</source>
        <translation>Вставка изображения</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Не определено</translation>
    </message>
</context>
<context>
    <name>MergeHDRDlg</name>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Merge to HDR</source>
        <translation>Слияние в HDR</translation>
    </message>
    <message>
        <source>Currently selected source images</source>
        <translation>Выбранные исходные изображения</translation>
    </message>
    <message>
        <source>Custom merge</source>
        <translation>Выборочное слияние</translation>
    </message>
    <message>
        <source>Batch merge</source>
        <translation>Пакетное слияние</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>Добавить изображения</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Удалить все</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Align source images</source>
        <translation>Выравнивать исходные изображения</translation>
    </message>
    <message>
        <source>Use white balance</source>
        <translation>Баланс белого</translation>
    </message>
    <message>
        <source>Dynamic range mapping</source>
        <translation>Тональное отображение</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Быстрое</translation>
    </message>
    <message>
        <source>Optimal</source>
        <translation>Оптимальное</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Качественное</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Объединить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>As shot</source>
        <translation>Как при съёмке</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Вручную</translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation>Добавить папку</translation>
    </message>
    <message>
        <source>Unsupported file types</source>
        <translation>Неподдерживаемые типы файлов</translation>
    </message>
    <message>
        <source>Please use the images of the same type</source>
        <translation>Используйте изображения одного типа</translation>
    </message>
    <message>
        <source>Finding Images...</source>
        <translation>Поиск изображений...</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Не определено</translation>
    </message>
</context>
<context>
    <name>MergeSettings</name>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Output folder:</source>
        <translation>Папка вывода:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Output file type:</source>
        <translation>Тип выходного файла:</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>MergeSettingsDlg</name>
    <message>
        <source>Merge to HDR Options</source>
        <translation>Параметры слияния в HDR</translation>
    </message>
    <message>
        <source>Select output folder</source>
        <translation>Выберите папку вывода</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Please choose a folder that can be written</source>
        <translation>Выберите папку, доступную для записи</translation>
    </message>
</context>
<context>
    <name>Metadata</name>
    <message>
        <source>Metadata</source>
        <translation>Метаданные</translation>
    </message>
</context>
<context>
    <name>NoiseElimination</name>
    <message>
        <source>Brightness Noise</source>
        <translation>Яркостный шум</translation>
    </message>
    <message>
        <source>Color Noise</source>
        <translation>Цветовой шум</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Радиус</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Порог</translation>
    </message>
    <message>
        <source>px</source>
        <translation>пикс.</translation>
    </message>
    <message>
        <source>Noise Elimination</source>
        <translation>Подавление шума</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Preset files (*.xml);;All Files (*)</source>
        <translation>Файлы предустановок (*.xml);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Open presets file</source>
        <translation>Открыть файл предустановок</translation>
    </message>
    <message>
        <source>Save presets file</source>
        <translation>Сохранить файл предустановок</translation>
    </message>
    <message>
        <source>images</source>
        <translation>изображения</translation>
    </message>
    <message>
        <source>All supported images</source>
        <translation>Все поддерживаемые изображения</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Все файлы</translation>
    </message>
</context>
<context>
    <name>QPresetDialog</name>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
</context>
<context>
    <name>QPresetManager</name>
    <message>
        <source>elements nested too deeply (line %1)</source>
        <translation>слишком глубокая вложенность элементов (строка %1)</translation>
    </message>
    <message>
        <source>not well-formed XML (line %1)</source>
        <translation>неправильный XML (строка %1)</translation>
    </message>
    <message>
        <source>Can&apos;t read the presets file &quot;%1&quot;: %2</source>
        <translation>Не удаётся прочитать файл предустановок &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the file can&apos;t be opened</source>
        <translation>файл не открывается</translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation>файл слишком велик</translation>
    </message>
    <message>
        <source>the file can&apos;t be read</source>
        <translation>файл не читается</translation>
    </message>
    <message>
        <source>not well-formed XML</source>
        <translation>неправильный XML</translation>
    </message>
    <message>
        <source>not a presets file (its root element is &quot;%1&quot;, not &quot;%2&quot;)</source>
        <translation>это не файл предустановок (его корневой элемент &quot;%1&quot;, а не &quot;%2&quot;)</translation>
    </message>
    <message>
        <source>Can&apos;t write the presets file &quot;%1&quot;</source>
        <translation>Не удаётся записать файл предустановок &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>QPresetMenu</name>
    <message>
        <source>Add preset</source>
        <translation>Добавить предустановку</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>Последние</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Preset named %1 already exists</source>
        <translation>Предустановка с именем %1 уже существует</translation>
    </message>
    <message>
        <source>The preset is not stored; the presets file is left as it is.</source>
        <translation>Предустановка не сохранена; файл предустановок оставлен без изменений.</translation>
    </message>
</context>
<context>
    <name>StartUpDlg</name>
    <message>
        <source>Welcome to Glinmere</source>
        <translation>Добро пожаловать в Glinmere</translation>
    </message>
    <message>
        <source>What would you like to do?</source>
        <translation>Что вы хотите сделать?</translation>
    </message>
    <message>
        <source>Create/merge a new
HDR image</source>
        <translation>Создать новое
HDR-изображение</translation>
    </message>
    <message>
        <source>Open an existing
 image</source>
        <translation>Открыть
изображение</translation>
    </message>
    <message>
        <source>Batch processing</source>
        <translation>Пакетная обработка</translation>
    </message>
    <message>
        <source>Do not show this dialog at startup</source>
        <translation>Не показывать это окно при запуске</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Glinmere</source>
        <translation>Glinmere</translation>
    </message>
</context>
<context>
    <name>UStatusBar</name>
    <message>
        <source>Choose Color Profile</source>
        <translation>Выбрать цветовой профиль</translation>
    </message>
    <message>
        <source>EV:</source>
        <translation>EV:</translation>
    </message>
    <message>
        <source>Select Bright Point</source>
        <translation>Выбрать яркую точку</translation>
    </message>
    <message>
        <source>Reset Display Brightness</source>
        <translation>Сбросить яркость отображения</translation>
    </message>
    <message>
        <source>Display Brightness Down</source>
        <translation>Уменьшить яркость отображения</translation>
    </message>
    <message>
        <source>Display Brightness Up/Down</source>
        <translation>Увеличить/уменьшить яркость отображения</translation>
    </message>
    <message>
        <source>Display Brightness Up</source>
        <translation>Увеличить яркость отображения</translation>
    </message>
    <message>
        <source>Actual Pixels</source>
        <translation>Реальный размер</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Zoom To Fit</source>
        <translation>Вписать в окно</translation>
    </message>
    <message>
        <source>100%</source>
        <translation>100%</translation>
    </message>
    <message>
        <source>Can&apos;t use this ICC profile</source>
        <translation>Невозможно использовать этот ICC-профиль</translation>
    </message>
    <message>
        <source>EV: %1</source>
        <translation>EV: %1</translation>
    </message>
    <message>
        <source>%1 x %2 (%3 Mpx)</source>
        <translation>%1 x %2 (%3 Мп)</translation>
    </message>
</context>
<context>
    <name>_gamut_widget</name>
    <message>
        <source>Select target color with the left mouse button,
move gamut holding right mouse button</source>
        <translation>Выберите целевой цвет левой кнопкой мыши,
перемещайте охват, удерживая правую кнопку мыши</translation>
    </message>
</context>
<context>
    <name>_open_dialog_helper</name>
    <message>
        <source>Open File</source>
        <translation>Открыть файл</translation>
    </message>
</context>
<context>
    <name>_recent_recipe</name>
    <message>
        <source>Create &amp;Recipe...</source>
        <translation>Создать &amp;рецепт...</translation>
    </message>
    <message>
        <source>&amp;Load Recipe...</source>
        <translation>&amp;Загрузить рецепт...</translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation>&amp;Очистить список</translation>
    </message>
    <message>
        <source>Recipe files</source>
        <translation>Файлы рецептов</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Открыть файл</translation>
    </message>
</context>
<context>
    <name>_update_check</name>
    <message>
        <source>Check for updates has failed. Try again later.</source>
        <translation>Не удалось проверить наличие обновлений. Повторите попытку позже.</translation>
    </message>
    <message>
        <source>There are no updates at this time, you have the latest version.</source>
        <translation>Обновлений нет: у вас установлена последняя версия.</translation>
    </message>
    <message>
        <source>An updated version of %1 is available for download.</source>
        <translation>Доступна для загрузки новая версия %1.</translation>
    </message>
    <message>
        <source>&amp;Download</source>
        <translation>&amp;Загрузить</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Отмена</translation>
    </message>
</context>
<context>
    <name>aboutDlg</name>
    <message>
        <source>About %1</source>
        <translation>О программе %1</translation>
    </message>
    <message>
        <source>ZELlib version %1</source>
        <translation>Версия ZELlib: %1</translation>
    </message>
    <message>
        <source>View License Agreement</source>
        <translation>Лицензионное соглашение</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>%1 %2 version %3.%4.%5, build %6</source>
        <translation>%1 %2, версия %3.%4.%5, сборка %6</translation>
    </message>
    <message>
        <source>%1 %2 version %3</source>
        <translation>%1 %2, версия %3</translation>
    </message>
</context>
<context>
    <name>addPresetDialog</name>
    <message>
        <source>Add preset</source>
        <translation>Добавить предустановку</translation>
    </message>
    <message>
        <source>Please type name</source>
        <translation>Введите имя</translation>
    </message>
</context>
<context>
    <name>automaticToneMappingDlg</name>
    <message>
        <source>Set 18% gray point</source>
        <translation>Задать точку 18% серого</translation>
    </message>
    <message>
        <source>Use the eye-dropper to select 18%</source>
        <translation>Выберите пипеткой точку с яркостью 18%</translation>
    </message>
    <message>
        <source>level of brightness for the image</source>
        <translation>для этого изображения</translation>
    </message>
</context>
<context>
    <name>baseSetting</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Embbed ICC profile</source>
        <translation>Встроить ICC-профиль</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
</context>
<context>
    <name>batchProcessingDlg</name>
    <message>
        <source>Batch Processing</source>
        <translation>Пакетная обработка</translation>
    </message>
    <message>
        <source>Source files</source>
        <translation>Исходные файлы</translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation>Добавить папку</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>Добавить изображения</translation>
    </message>
    <message>
        <source>Save Options</source>
        <translation>Параметры сохранения</translation>
    </message>
    <message>
        <source>Execute</source>
        <translation>Выполнить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Please select at first recipe</source>
        <translation>Сначала выберите рецепт</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Открыть папку</translation>
    </message>
    <message>
        <source>Finding Images...</source>
        <translation>Поиск изображений...</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Открыть файл</translation>
    </message>
</context>
<context>
    <name>batchProcessingError</name>
    <message>
        <source>Batch Processing</source>
        <translation>Пакетная обработка</translation>
    </message>
    <message>
        <source>Source filename</source>
        <translation>Исходный файл</translation>
    </message>
    <message>
        <source>Error message</source>
        <translation>Сообщение об ошибке</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>batchProcessingOptions</name>
    <message>
        <source>Batch Processing Output Options</source>
        <translation>Параметры вывода пакетной обработки</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Output folder:</source>
        <translation>Папка вывода:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Add an auto number to image file name</source>
        <translation>Добавлять порядковый номер к имени файла</translation>
    </message>
    <message>
        <source>Output file type:</source>
        <translation>Тип выходного файла:</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Select output folder</source>
        <translation>Выберите папку вывода</translation>
    </message>
</context>
<context>
    <name>brightnessContrastDlg</name>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Яркость/контраст</translation>
    </message>
    <message>
        <source>Set bright point</source>
        <translation>Задать яркую точку</translation>
    </message>
    <message>
        <source>Set 18% gray point</source>
        <translation>Задать точку 18% серого</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Яркость</translation>
    </message>
    <message>
        <source>Contrast power</source>
        <translation>Сила контраста</translation>
    </message>
    <message>
        <source>Keep local contrast</source>
        <translation>Сохранять локальный контраст</translation>
    </message>
    <message>
        <source>Local contrast power</source>
        <translation>Сила локального контраста</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Радиус</translation>
    </message>
    <message>
        <source>Reduce halo artifact</source>
        <translation>Подавлять ореолы</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>Н/Д</translation>
    </message>
</context>
<context>
    <name>cMetaData</name>
    <message>
        <source>Tag Name</source>
        <translation>Тег</translation>
    </message>
    <message>
        <source>Tag Value</source>
        <translation>Значение</translation>
    </message>
</context>
<context>
    <name>cPopupMenu</name>
    <message>
        <source>Show Status Bar</source>
        <translation>Строка состояния</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Показать или скрыть строку состояния</translation>
    </message>
    <message>
        <source>Use &amp;Large Icons</source>
        <translation>&amp;Крупные значки</translation>
    </message>
    <message>
        <source>Show large or small toolbar icons</source>
        <translation>Крупные или мелкие значки панели инструментов</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>Вписать в окно</translation>
    </message>
    <message>
        <source>Actual Pixels</source>
        <translation>Реальный размер</translation>
    </message>
    <message>
        <source>&amp;Fullscreen Mode</source>
        <translation>&amp;Полноэкранный режим</translation>
    </message>
    <message>
        <source>Toggle fullscreen</source>
        <translation>Включить или выключить полноэкранный режим</translation>
    </message>
</context>
<context>
    <name>colorSamplesWidget</name>
    <message>
        <source>Select source color point</source>
        <translation>Выберите точку исходного цвета</translation>
    </message>
    <message>
        <source>Source Color</source>
        <translation>Исходный цвет</translation>
    </message>
    <message>
        <source>Target Color</source>
        <translation>Целевой цвет</translation>
    </message>
</context>
<context>
    <name>colorTuningDlg</name>
    <message>
        <source>Add new</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Remove last</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>This color is too close to the previous source.</source>
        <translation>Этот цвет слишком близок к предыдущему исходному.</translation>
    </message>
</context>
<context>
    <name>createRecipe</name>
    <message>
        <source>Create recipe</source>
        <translation>Создание рецепта</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>Снять все</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>cropDlg</name>
    <message>
        <source>Free Select</source>
        <translation>Произвольно</translation>
    </message>
    <message>
        <source>Fixed Size</source>
        <translation>Фиксированный размер</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>Соотношение сторон</translation>
    </message>
    <message>
        <source>Width x Height:</source>
        <translation>Ширина x высота:</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Соотношение сторон:</translation>
    </message>
</context>
<context>
    <name>editValidator</name>
    <message>
        <source>Min %1
Max %2</source>
        <translation>Мин. %1
Макс. %2</translation>
    </message>
</context>
<context>
    <name>exrSettingDlg</name>
    <message>
        <source>OpenEXR Options</source>
        <translation>Параметры OpenEXR</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Сжатие</translation>
    </message>
    <message>
        <source>No compression</source>
        <translation>Без сжатия</translation>
    </message>
    <message>
        <source>Lossless compression</source>
        <translation>Сжатие без потерь</translation>
    </message>
    <message>
        <source>Lossy compression</source>
        <translation>Сжатие с потерями</translation>
    </message>
    <message>
        <source>Original quality settings</source>
        <translation>Исходные параметры качества</translation>
    </message>
</context>
<context>
    <name>folderPickerDlg</name>
    <message>
        <source>Browsing</source>
        <translation>Обзор папок</translation>
    </message>
    <message>
        <source>Number of source images per scene:</source>
        <translation>Число исходных изображений в сцене:</translation>
    </message>
</context>
<context>
    <name>freeRotateForm</name>
    <message>
        <source>Free Rotate</source>
        <translation>Произвольный поворот</translation>
    </message>
    <message>
        <source>Align image to the line</source>
        <translation>Выровнять по линии</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Автоматически</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>По горизонтали</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>По вертикали</translation>
    </message>
</context>
<context>
    <name>icc_profile_file_dialog</name>
    <message>
        <source>Open ICC profile</source>
        <translation>Открыть ICC-профиль</translation>
    </message>
    <message>
        <source>ICC profiles (*.icc *.icm);;All Files (*)</source>
        <translation>ICC-профили (*.icc *.icm);;Все файлы (*)</translation>
    </message>
</context>
<context>
    <name>jpegSettingDlg</name>
    <message>
        <source>Small size</source>
        <translation>Малый размер</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Обычное</translation>
    </message>
    <message>
        <source>Good quality</source>
        <translation>Хорошее качество</translation>
    </message>
    <message>
        <source>JPEG Options</source>
        <translation>Параметры JPEG</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Качество</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Низкое</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Высокое</translation>
    </message>
    <message>
        <source>Optimize</source>
        <translation>Оптимизировать</translation>
    </message>
    <message>
        <source>Progressive</source>
        <translation>Прогрессивный</translation>
    </message>
    <message>
        <source>Original Quality Settings</source>
        <translation>Исходные параметры качества</translation>
    </message>
</context>
<context>
    <name>operationBaseDlg</name>
    <message>
        <source>%1 is outside the range %2 to %3: set to %4</source>
        <translation>%1 вне диапазона от %2 до %3: установлено %4</translation>
    </message>
    <message>
        <source>No brightness at the picked point: the value stays</source>
        <translation>В выбранной точке нет яркости: значение не изменено</translation>
    </message>
    <message>
        <source>Optimal</source>
        <translation>Оптимально</translation>
    </message>
    <message>
        <source>Quality (slow)</source>
        <translation>Качественно (медленно)</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Быстро</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Предустановки</translation>
    </message>
    <message>
        <source>&amp;Preview</source>
        <translation>&amp;Просмотр</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>О&amp;тмена</translation>
    </message>
    <message>
        <source>Incorrect input</source>
        <translation>Неверное значение</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>presetForm</name>
    <message>
        <source>Presets Manager</source>
        <translation>Управление предустановками</translation>
    </message>
    <message>
        <source>Presets configuration</source>
        <translation>Настройка предустановок</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Операция</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Предустановка</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>Снять все</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импорт</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>progressDialog</name>
    <message>
        <source>Canceling...</source>
        <translation>Отмена...</translation>
    </message>
</context>
<context>
    <name>qorSetting</name>
    <message>
        <source>QOR quality setting</source>
        <translation>Параметры качества QOR</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>VE - Visual Error</source>
        <translation>VE — визуальная погрешность</translation>
    </message>
    <message>
        <source>VE = 1 is the threshold of visual distinction</source>
        <translation>VE = 1 — порог визуальной различимости</translation>
    </message>
    <message>
        <source>VE &amp;lt; 1 is visually indistinguishable</source>
        <translation>VE &amp;lt; 1 — визуально неразличимо</translation>
    </message>
    <message>
        <source>VE &amp;gt; 1 is the factor of visual distinction</source>
        <translation>VE &amp;gt; 1 — степень визуального различия</translation>
    </message>
    <message>
        <source>Original Quality Settings</source>
        <translation>Исходные параметры качества</translation>
    </message>
    <message>
        <source>Smaller File</source>
        <translation>Меньший размер</translation>
    </message>
    <message>
        <source>Higher Quality</source>
        <translation>Высокое качество</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>%1 VE</source>
        <translation>%1 VE</translation>
    </message>
</context>
<context>
    <name>recipeCreateDlg</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
</context>
<context>
    <name>resizeDlg</name>
    <message>
        <source>px</source>
        <translation>пикс.</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Constrain proportions</source>
        <translation>Сохранять пропорции</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Ширина:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Высота:</translation>
    </message>
</context>
<context>
    <name>saturationDlg</name>
    <message>
        <source>Red</source>
        <translation>Красный</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Жёлтый</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Зелёный</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Голубой</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Синий</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Пурпурный</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Цветовой тон</translation>
    </message>
</context>
<context>
    <name>save_file_dialog</name>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 уже существует.
Заменить его?</translation>
    </message>
</context>
<context>
    <name>selectWbType</name>
    <message>
        <source>Select White Balance Mode</source>
        <translation>Режим баланса белого</translation>
    </message>
</context>
<context>
    <name>shadowHighlightDlg</name>
    <message>
        <source>Shadow/Highlight</source>
        <translation>Тени/света</translation>
    </message>
    <message>
        <source>Set midtone point</source>
        <translation>Задать точку средних тонов</translation>
    </message>
    <message>
        <source>Midtone point</source>
        <translation>Точка средних тонов</translation>
    </message>
    <message>
        <source>Highlight power</source>
        <translation>Сила в светах</translation>
    </message>
    <message>
        <source>Shadow power</source>
        <translation>Сила в тенях</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Радиус</translation>
    </message>
    <message>
        <source>Reduce halo artifact</source>
        <translation>Подавлять ореолы</translation>
    </message>
    <message>
        <source>Midtone point is too low for this image
Midtone point must be greater than %1</source>
        <translation>Точка средних тонов слишком низка для этого изображения
Точка средних тонов должна быть больше %1</translation>
    </message>
</context>
<context>
    <name>sharpnessDlg</name>
    <message>
        <source>Sharpness</source>
        <translation>Резкость</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Сила</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Радиус</translation>
    </message>
    <message>
        <source>px</source>
        <translation>пикс.</translation>
    </message>
</context>
<context>
    <name>sliderZoom</name>
    <message>
        <source>Zoom In/Out</source>
        <translation>Увеличить/уменьшить</translation>
    </message>
</context>
<context>
    <name>themeMenu</name>
    <message>
        <source>Dark Color Theme</source>
        <translation>Тёмная тема</translation>
    </message>
    <message>
        <source>Light Gray Theme</source>
        <translation>Светло-серая тема</translation>
    </message>
    <message>
        <source>System Theme</source>
        <translation>Системная тема</translation>
    </message>
    <message>
        <source>Display &amp;Theme</source>
        <translation>&amp;Тема оформления</translation>
    </message>
</context>
<context>
    <name>tiffSettingDlg</name>
    <message>
        <source>TIFF Options</source>
        <translation>Параметры TIFF</translation>
    </message>
    <message>
        <source>Bits per pixel setting</source>
        <translation>Разрядность</translation>
    </message>
    <message>
        <source>8 bpp</source>
        <translation>8 бит</translation>
    </message>
    <message>
        <source>16 bpp</source>
        <translation>16 бит</translation>
    </message>
    <message>
        <source>32 bpp</source>
        <translation>32 бита</translation>
    </message>
    <message>
        <source>Original quality settings</source>
        <translation>Исходные параметры качества</translation>
    </message>
</context>
<context>
    <name>tintDlg</name>
    <message>
        <source>Saturation</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Цветовой тон</translation>
    </message>
    <message>
        <source>Target Color</source>
        <translation>Целевой цвет</translation>
    </message>
</context>
<context>
    <name>undo_redoDlg</name>
    <message numerus="yes">
        <source>Redo %n actions</source>
        <translation>
            <numerusform>Повторить %n действие</numerusform>
            <numerusform>Повторить %n действия</numerusform>
            <numerusform>Повторить %n действий</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Undo %n actions</source>
        <translation>
            <numerusform>Отменить %n действие</numerusform>
            <numerusform>Отменить %n действия</numerusform>
            <numerusform>Отменить %n действий</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>veilingGlareDlg</name>
    <message>
        <source>Veiling Glare</source>
        <translation>Вуалирующая засветка</translation>
    </message>
    <message>
        <source>Set base point</source>
        <translation>Задать базовую точку</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Степень</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>Н/Д</translation>
    </message>
</context>
<context>
    <name>whiteBalanceManualDlg</name>
    <message>
        <source>Highlight Recovery</source>
        <translation>Восстановление светов</translation>
    </message>
    <message>
        <source>Color Temperature</source>
        <translation>Цветовая температура</translation>
    </message>
    <message>
        <source>K</source>
        <translation>К</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Оттенок</translation>
    </message>
    <message>
        <source>This preset holds no complete white balance and was not applied.</source>
        <translation>Эта предустановка не содержит полного баланса белого и не была применена.</translation>
    </message>
</context>
<context>
    <name>whitebalanceDlg</name>
    <message>
        <source>Color Temperature</source>
        <translation>Цветовая температура</translation>
    </message>
    <message>
        <source>K</source>
        <translation>К</translation>
    </message>
    <message>
        <source>WB Mode:</source>
        <translation>Режим ББ:</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартный</translation>
    </message>
    <message>
        <source>Norvalis</source>
        <translation>Norvalis</translation>
    </message>
    <message>
        <source>Select source color</source>
        <translation>Выберите исходный цвет</translation>
    </message>
</context>
<context>
    <name>zel_io</name>
    <message>
        <source>Input file &apos;&apos;{0}&apos;&apos; can&apos;&apos;t be opened</source>
        <translation>Не удаётся открыть входной файл &apos;&apos;{0}&apos;&apos;</translation>
    </message>
</context>
</TS>
